#include "viewController/Contacts/MateListController.h"
#include "LogicManager/Session.h"

#include "DBModel/OrgGroupDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatScreen.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSDictionary_Extend.h"
#include "cell/UserInfoCell.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/EmptyListCell.h"
#include "viewController/Contacts/ContactSearch.h"
#include "viewController/Contacts/selectMateDelegate.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kSwitchWidth = 160;
constexpr int kSwitchHeight = 30;

// The presence subscription items of the members.
QList<StatusSubItem> statusItems(const std::vector<UserDB>& users) {
    QList<StatusSubItem> items;
    for (const UserDB& user : users) {
        StatusSubItem item;
        item.uid = user.rawPin.value_or(QString());
        item.app = user.appID.value_or(QString());
        items.append(item);
    }
    return items;
}

} // namespace

MateListController::MateListController(QWidget* parent)
    : QWBaseController(parent), session_(Session::current()), logic_(LogicManager::sharedLogicManager()),
      service_(ContactListService::sharedInstance()) {
    setHidesBottomBarWhenPushed(true);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("mateListTable"));
    searchDisplay = new SearchDisplayController(tableView);

    titleView_ = new QWidget();
    titleView_->setFixedSize(kSwitchWidth, kSwitchHeight);
    selectOnline = new QWidget(titleView_);
    selectOnline->setObjectName(QStringLiteral("selectOnline"));
    selectOnline->setGeometry(0, 0, kSwitchWidth, kSwitchHeight);
    auto* layout = new QHBoxLayout(selectOnline);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        segments_[i] = new QPushButton(selectOnline);
        segments_[i]->setCheckable(true);
        segments_[i]->setAutoExclusive(true);
        layout->addWidget(segments_[i]);
        connect(segments_[i], &QPushButton::clicked, this, [this, i] { tapOnline(i); });
    }
    segments_[0]->setChecked(true);
    titleLabel = new QLabel(titleView_);
    titleLabel->setObjectName(QStringLiteral("mateTitleLabel"));
    titleLabel->setGeometry(0, 0, kSwitchWidth, kSwitchHeight);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(Theme::font(16, true));
    titleLabel->setStyleSheet(QStringLiteral("color:white;"));
    titleLabel->hide();
    setTitleView(titleView_);
}

MateListController::~MateListController() = default;

void MateListController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("MateListController"),
                               [] { return new MateListController(); });
}

void MateListController::setDelegate(selectMateDelegate* delegate) {
    delegate_ = dynamic_cast<QObject*>(delegate);
}

// ---------------------------------------------------------------- loading

void MateListController::viewDidLoad() {
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(UserInfoCell::kReuseIdentifier, [] { return new UserInfoCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setSectionHeaderHeight(kHeaderHeight);
    TableView* results = searchDisplay->searchResultsTableView();
    results->setDataSource(this);
    results->setDelegate(this);
    if (groupID_ == 0) {
        groupID_ = ContactListService::kRootGroup;
    }
    initHeadColor();
    if (isTransferMode()) {
        // Colleagues are found locally, on every change of the text and on its search button.
        searchDisplay->setSearchHandler([this](const QString& text) { filterContentForSearchText(text); });
        connect(searchDisplay->searchField(), &QLineEdit::returnPressed, this, [this] {
            filterContentForSearchText(searchDisplay->searchField()->text());
            searchDisplay->searchResultsTableView()->reloadData();
        });
    } else {
        // Browsing, the server is asked, and only by the search button: typing redraws the last results.
        connect(searchDisplay->searchField(), &QLineEdit::returnPressed, this, [this] {
            searchDisplay->searchField()->clearFocus();
            filterContentForSearchText(searchDisplay->searchField()->text());
        });
    }
    connect(&Session::announcer(), &SessionAnnouncer::offlineChanged, this, &MateListController::offlineNoti);

    if (!isTransferMode()) {
        showSwitch(QStringLiteral("全部"), QStringLiteral("在线"));
        doGetData();
    } else if (onlyTransUser_) {
        showColleaguesOnlyLook();
        translateToUser_ = true;
        doGetData();
    } else {
        CDQWProgressHUD::showHUD();
        selectOnline->hide();
        QPointer<MateListController> self(this);
        service_.getTransferGroupWithCPin(
            traslateUser_->rawPin.value_or(QString()), traslateUser_->appID.value_or(QString()),
            [self](const std::optional<QJsonArray>& groups) {
                CDQWProgressHUD::hideHUD();
                if (!self) {
                    return;
                }
                if (groups && !groups->isEmpty()) {
                    self->translateToUser_ = false;
                    self->showSwitch(QStringLiteral("咨询组"), QStringLiteral("联系人"));
                    for (const QJsonValue& group : *groups) {
                        const QJsonObject entry = group.toObject();
                        self->transGroups_.append(
                            GroupEntry{getStringElementForKey(entry, QStringLiteral("name")),
                                       getIntegerElementForKey(entry, QStringLiteral("id"))});
                    }
                } else {
                    self->showColleaguesOnlyLook();
                    self->translateToUser_ = true;
                }
                self->doGetData();
            });
    }
}

void MateListController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    // The root of the colleague list is fetched again on every appearance.
    if (!isTransferMode() && groupID_ == ContactListService::kRootGroup) {
        doGetData();
    }
}

void MateListController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    placeTable();
}

// The search bar, then the table, below the offline banner's 20 points while it shows.
void MateListController::placeTable() {
    searchDisplay->searchBar()->setGeometry(0, layTableTop_, width(), SearchDisplayController::kBarHeight);
    const int top = layTableTop_ + SearchDisplayController::kBarHeight;
    tableView->setGeometry(0, top, width(), std::max(0, height() - top));
}

void MateListController::initHeadColor() {
    selectOnline->setStyleSheet(QStringLiteral(
        "QPushButton{font-weight:bold;font-size:14px;color:#3F5B9C;background:#80A7EB;border:0px solid "
        "transparent;}"
        "QPushButton:checked{color:white;background:#3F5B9C;}"));
    // The switch's ends are round (radius 15), its middle straight.
    segments_[0]->setStyleSheet(
        QStringLiteral("border-top-left-radius:15px;border-bottom-left-radius:15px;"));
    segments_[1]->setStyleSheet(
        QStringLiteral("border-top-right-radius:15px;border-bottom-right-radius:15px;"));
    for (QPushButton* segment : segments_) {
        segment->setFont(Theme::font(14, true));
        segment->setFixedHeight(kSwitchHeight);
    }
}

void MateListController::showSwitch(const QString& first, const QString& second) {
    segments_[0]->setText(first);
    segments_[1]->setText(second);
    titleLabel->hide();
    selectOnline->show();
}

void MateListController::showColleaguesOnlyLook() {
    selectOnline->hide();
    titleLabel->setText(QStringLiteral("联系人"));
    titleLabel->show();
}

void MateListController::offlineNoti(bool off) {
    layTableTop_ = off ? 20 : 0;
    placeTable();
}

void MateListController::doGetData() {
    QPointer<MateListController> self(this);
    using Groups = QList<GroupItem>;
    using Contacts = std::optional<ContactSections>;
    using Error = std::optional<LogicError>;
    if (!isTransferMode()) {
        const bool busy = groupID_ != ContactListService::kRootGroup;
        if (busy) {
            CDQWProgressHUD::showHUD();
        }
        service_.requestContacts(groupID_, QString(),
                                 [self, busy](const Groups&, const Contacts&, const Error&) {
                                     if (busy) {
                                         CDQWProgressHUD::hideHUD();
                                     }
                                     if (self) {
                                         self->initMateData();
                                     }
                                 });
        return;
    }
    if (!translateToUser_) {
        initTranslateData();
        return;
    }
    CDQWProgressHUD::showHUD();
    service_.requestContacts(groupID_, QString(), [self](const Groups&, const Contacts&, const Error&) {
        if (!self || !self->logic_.isLogined()) {
            CDQWProgressHUD::hideHUD();
            return;
        }
        self->colleaguesLoaded();
    });
}

void MateListController::colleaguesLoaded() {
    // A first list with the presence the store holds, a second once it is refreshed.
    initTranslateData();
    const QList<StatusSubItem> items = statusItems(resetUsers_);
    if (items.isEmpty()) {
        resetMateData();
        CDQWProgressHUD::hideHUD();
        return;
    }
    QPointer<MateListController> self(this);
    logic_.sendStatusSubForTransfer(items, [self](const std::shared_ptr<MessageModel>&) {
        if (self && self->translateToUser_) {
            self->initTransOnlineData();
            self->resetMateData();
        }
        CDQWProgressHUD::hideHUD();
    });
}

// ---------------------------------------------------------------- queries

void MateListController::followQuery(store::Predicate where) {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    resultsController_.reset();
    if (!store) {
        return;
    }
    try {
        resultsController_ = std::make_unique<store::LiveResults<UserDB>>(
            store, store::Fetch<UserDB>{std::move(where), {store::asc(&UserDB::pin)}, 0, std::nullopt});
    } catch (const std::exception& e) {
        Log::info(
            QStringLiteral("error: the colleagues cannot be read: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QPointer<MateListController> self(this);
    resultsController_->setOnChange([self](const store::ResultChanges&) {
        if (self) {
            self->resetMateData();
        }
    });
}

void MateListController::initTransOnlineData() {
    // Offline (0) and presence 3 cannot take a customer; the agent is not a target.
    followQuery(store::key(&UserDB::presence) != qint64(0) && store::key(&UserDB::presence) != qint64(3) &&
                store::key(&UserDB::pin) != logic_.currentAppPin() &&
                store::key(&UserDB::orgGroupId) == groupID_);
    resetUsers_ = resultsController_ ? resultsController_->objects() : std::vector<UserDB>();
}

void MateListController::initMateData() {
    if (!logic_.dataBaseIsReady()) {
        return;
    }
    store::Predicate where = store::key(&UserDB::orgGroupId) == groupID_;
    if (onlineOnly_) {
        where = where && store::key(&UserDB::presence) != qint64(0);
    }
    followQuery(std::move(where));
    resetMateData();
}

void MateListController::initTranslateData() {
    if (translateToUser_) {
        resetGroups_.clear();
        initTransOnlineData();
        resetMateData();
        return;
    }
    resultsController_.reset();
    resetGroups_ = transGroups_;
    resetUsers_.clear();
    resetData();
}

void MateListController::resetMateData() {
    const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
    if (!store || !logic_.dataBaseIsReady()) {
        return;
    }
    resetUsers_ = resultsController_ ? resultsController_->objects() : std::vector<UserDB>();
    resetGroups_.clear();
    for (const OrgGroupDB& group : store->main().fetch<OrgGroupDB>(
             store::key(&OrgGroupDB::owerId) == groupID_, {store::asc(&OrgGroupDB::name)})) {
        if (group.gid.value_or(0) != groupID_) {
            resetGroups_.append(GroupEntry{group.name.value_or(QString()), group.gid.value_or(0)});
        }
    }
    resetData();
}

void MateListController::resetData() {
    dataArray_ = UserSections::sections(resetUsers_);
    logic_.status_subSomeBody(statusItems(resetUsers_));
    // The empty row sits on grey, the rows on white.
    tableView->setBackgroundColor(isEmptyList() ? QColor(0xe5, 0xe5, 0xe5) : QColor(0xff, 0xff, 0xff));
    tableView->reloadData();
    searchDisplay->refresh();
}

// ---------------------------------------------------------------- switch and search

void MateListController::tapOnline(int index) {
    segments_[index == 0 ? 0 : 1]->setChecked(true);
    if (isTransferMode()) {
        translateToUser_ = index != 0;
        initTranslateData();
        return;
    }
    onlineOnly_ = index != 0;
    initMateData();
}

void MateListController::filterContentForSearchText(const QString& text) {
    if (!isTransferMode()) {
        searchRemote(text);
        return;
    }
    std::vector<UserDB> members;
    for (const UserSections::Section& section : dataArray_) {
        members.insert(members.end(), section.keyArray.begin(), section.keyArray.end());
    }
    filterArray_ = UserSections::search(members, text);
}

void MateListController::searchRemote(const QString& text) {
    ContactSearch::searchColleagues(service_, logic_, text, this, [this](const ContactSections& found) {
        // The colleagues this search found, by pin; none after a failure.
        filterArray_.clear();
        const std::shared_ptr<store::Store> store = session_ ? session_->store() : nullptr;
        for (const auto& section : found) {
            for (const UserItem& item : section.second) {
                const std::optional<UserDB> user =
                    store
                        ? store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(item.pin, item.appId))
                        : std::nullopt;
                if (user) {
                    filterArray_.push_back(*user);
                }
            }
        }
        std::sort(filterArray_.begin(), filterArray_.end(), [](const UserDB& a, const UserDB& b) {
            return a.pin.value_or(QString()) < b.pin.value_or(QString());
        });
        searchDisplay->searchResultsTableView()->reloadData();
    });
}

// ---------------------------------------------------------------- table

int MateListController::numberOfSectionsInTableView(TableView* table) {
    if (table != tableView) {
        return 1;
    }
    return std::max(1, int(dataArray_.size()) + (hasGroupSection() ? 1 : 0));
}

int MateListController::numberOfRowsInSection(TableView* table, int section) {
    if (table != tableView) {
        return int(filterArray_.size());
    }
    if (isEmptyList()) {
        return 1;
    }
    if (hasGroupSection()) {
        if (section == 0) {
            return int(resetGroups_.size());
        }
        --section;
    }
    return int(dataArray_.value(section).keyArray.size());
}

QString MateListController::titleForHeaderInSection(TableView* table, int section) {
    if (table != tableView || isEmptyList()) {
        return {};
    }
    if (hasGroupSection()) {
        if (section == 0) {
            return kGroupSectionKey;
        }
        --section;
    }
    return dataArray_.value(section).indexKey;
}

QStringList MateListController::sectionIndexTitlesForTableView(TableView* table) {
    QStringList titles;
    if (table != tableView || isEmptyList()) {
        return titles;
    }
    if (hasGroupSection()) {
        titles << kGroupSectionKey;
    }
    for (const UserSections::Section& section : dataArray_) {
        titles << section.indexKey;
    }
    return titles;
}

int MateListController::heightForHeaderInSection(TableView* table, int section) {
    if (table != tableView || isEmptyList() || (hasGroupSection() && section == 0)) {
        return 0;
    }
    return kHeaderHeight;
}

int MateListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return isEmptyList() && table == tableView ? table->viewport()->height() : kRowHeight;
}

TableViewCell* MateListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (table == tableView && isEmptyList()) {
        auto* empty = static_cast<EmptyListCell*>(
            tableView->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    auto* cell = static_cast<UserInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    if (table != tableView) {
        cell->fillWithUserDB(filterArray_.at(size_t(indexPath.row)));
        return cell;
    }
    int section = indexPath.section;
    if (hasGroupSection()) {
        if (section == 0) {
            cell->fillWithGroupName(resetGroups_.value(indexPath.row).gname);
            return cell;
        }
        --section;
    }
    cell->fillWithUserDB(dataArray_.value(section).keyArray.at(size_t(indexPath.row)));
    return cell;
}

void MateListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    std::optional<GroupEntry> group;
    std::optional<UserDB> user;
    if (table != tableView) {
        if (indexPath.row < 0 || size_t(indexPath.row) >= filterArray_.size()) {
            return;
        }
        user = filterArray_.at(size_t(indexPath.row));
        searchDisplay->searchField()->clearFocus();
    } else {
        if (isEmptyList()) {
            return;
        }
        int section = indexPath.section;
        if (hasGroupSection() && section-- == 0) {
            group = resetGroups_.value(indexPath.row);
        } else {
            const auto& users = dataArray_.value(section).keyArray;
            if (indexPath.row < 0 || size_t(indexPath.row) >= users.size()) {
                return;
            }
            user = users.at(size_t(indexPath.row));
        }
    }
    if (isTransferMode()) {
        selectRowForTraslate(group, user);
        return;
    }
    if (group) {
        openGroup(group->gid, false);
        return;
    }
    if (user->pin.value_or(QString()) == logic_.currentAppPin()) {
        return;
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    auto* chat = dynamic_cast<ChatScreen*>(screen);
    if (!chat || !navigationController()) {
        delete screen;
        return;
    }
    chat->setUserModel(*user);
    navigationController()->pushViewController(screen, true);
}

void MateListController::selectRowForTraslate(const std::optional<GroupEntry>& group,
                                              const std::optional<UserDB>& user) {
    auto* delegate = dynamic_cast<selectMateDelegate*>(delegate_.data());
    NavigationController* nav = navigationController();
    if (translateToUser_) {
        if (group) {
            openGroup(group->gid, true);
            return;
        }
        if (delegate) {
            delegate->selectUser(*user);
        }
        if (auto* back = qobject_cast<ViewController*>(delegate_.data()); back && nav) {
            nav->popToViewController(back, true);
        }
        return;
    }
    if (!group) {
        return;
    }
    if (delegate) {
        delegate->selectGroup(group->gid);
    }
    if (nav) {
        nav->popViewControllerAnimated(true);
    }
}

void MateListController::openGroup(qint64 gid, bool picker) {
    NavigationController* nav = navigationController();
    if (!nav) {
        return;
    }
    auto* next = qobject_cast<MateListController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("MateListController")));
    if (!next) {
        return;
    }
    next->setGroupID(gid);
    if (picker) {
        next->setDelegate(dynamic_cast<selectMateDelegate*>(delegate_.data()));
        next->setTraslateUser(*traslateUser_);
        next->setOnlyTransUser(true);
    }
    nav->pushViewController(next, true);
}
