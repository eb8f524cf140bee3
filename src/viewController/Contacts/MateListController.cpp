/*
 * One screen with two uses, told apart by isTransferMode: browsing colleagues to open a chat, or
 * picking a user or group and reporting it to a delegate. MateList holds the data and signals a
 * new look, new rows or search results, and the tables are reloaded in answer. Where there are
 * groups, they take table section 0 and push the user sections down by one, so every callback that
 * turns a section into users must make the same shift. A tap ends in a chat, in a report to the
 * delegate, or in another instance of this screen for the chosen group. Mode, group and delegate
 * are to be set before the screen loads.
 */
#include "viewController/Contacts/MateListController.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "Service/ContactListService.h"
#include "cell/UserInfoCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "view/ChatToOpen.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"
#include "viewController/Contacts/selectMateDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// The switch and the title label share this size and lie on top of each other in the title bar.
constexpr int kSwitchWidth = 160;
constexpr int kSwitchHeight = 30;

} // namespace

MateListController::MateListController(QWidget* parent)
    : QWBaseController(parent),
      presenter_(new MateList(CurrentSession::current(), ContactListService::sharedInstance(), this)) {
    setHidesBottomBarWhenPushed(true);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("mateListTable"));
    searchDisplay = new SearchDisplayController(tableView);

    // Made without a parent; it is handed over by setTitleView once its children are in place.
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
        // Exclusive among siblings of one parent, so checking one segment unchecks the other
        // without further code.
        segments_[i]->setAutoExclusive(true);
        layout->addWidget(segments_[i]);
        connect(segments_[i], &QPushButton::clicked, this, [this, i] { tapOnline(i); });
    }
    // Sets the first look only: setChecked does not emit clicked, so the presenter is not asked to
    // switch here.
    segments_[0]->setChecked(true);
    titleLabel = new QLabel(titleView_);
    titleLabel->setObjectName(QStringLiteral("mateTitleLabel"));
    titleLabel->setGeometry(0, 0, kSwitchWidth, kSwitchHeight);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(Theme::font(16, true));
    titleLabel->setStyleSheet(QStringLiteral("color:white;"));
    titleLabel->hide();
    setTitleView(titleView_);
    showPresenterNotices(*presenter_, this);
    // The three signals are wired before start(), so the first look and the first rows are not
    // missed.
    connect(presenter_, &MateList::lookChanged, this, &MateListController::showLook);
    connect(presenter_, &MateList::changed, this, &MateListController::resetData);
    connect(presenter_, &MateList::searchFound, this,
            [this] { searchDisplay->searchResultsTableView()->reloadData(); });
}

MateListController::~MateListController() = default;

void MateListController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("MateListController"),
                               [] { return new MateListController(); });
}

void MateListController::setDelegate(selectMateDelegate* delegate) {
    // Kept as a QObject; a delegate that is not one ends up null here and is then never told.
    // selectRowForTraslate casts back to the interface when it needs it.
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
    initHeadColor();
    // The wiring of the search is chosen once, at load. Changing the mode later would leave the
    // handlers of the old mode in place.
    if (isTransferMode()) {
        // Colleagues are found locally, on every change of the text and on its search button.
        searchDisplay->setSearchHandler([this](const QString& text) { filterContentForSearchText(text); });
        connect(searchDisplay->searchField(), &QLineEdit::returnPressed, this, [this] {
            filterContentForSearchText(searchDisplay->searchField()->text());
            // The local search is followed by a redraw at once, whereas results from the server
            // are drawn when searchFound arrives.
            searchDisplay->searchResultsTableView()->reloadData();
        });
    } else {
        // Browsing, the server is asked, and only by the search button: typing redraws the last results.
        connect(searchDisplay->searchField(), &QLineEdit::returnPressed, this, [this] {
            // The field gives up the focus before the request goes out; its text stays and is read
            // on the next line.
            searchDisplay->searchField()->clearFocus();
            filterContentForSearchText(searchDisplay->searchField()->text());
        });
    }
    presenter_->start();
}

void MateListController::viewWillAppear(bool animated) {
    QWBaseController::viewWillAppear(animated);
    // The root of the colleague list is fetched again on every appearance.
    presenter_->appeared();
}

void MateListController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    placeTable();
}

// The search bar, then the table.
void MateListController::placeTable() {
    searchDisplay->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    const int top = SearchDisplayController::kBarHeight;
    // A screen lower than the bar gives a table of height 0 instead of a negative one.
    tableView->setGeometry(0, top, width(), std::max(0, height() - top));
}

void MateListController::initHeadColor() {
    // The colours are set on the parent for both buttons; each segment then adds just its own
    // rounded corners.
    selectOnline->setStyleSheet(QStringLiteral(
        "QPushButton{font-weight:bold;font-size:14px;color:#3F5B9C;background:#80A7EB;border:0px solid "
        "transparent;}"
        "QPushButton:checked{color:white;background:#3F5B9C;}"));
    // The switch's ends are round (radius 15), its middle straight.
    segments_[0]->setStyleSheet(
        QStringLiteral("border-top-left-radius:15px;border-bottom-left-radius:15px;"));
    // The radius is half the height of the switch, 30 / 2 = 15, which makes each end a half
    // circle; a new kSwitchHeight needs a new radius here.
    segments_[1]->setStyleSheet(
        QStringLiteral("border-top-right-radius:15px;border-bottom-right-radius:15px;"));
    for (QPushButton* segment : segments_) {
        segment->setFont(Theme::font(14, true));
        segment->setFixedHeight(kSwitchHeight);
    }
}

// The switch and the label are never visible together: each shows for its own kind of look, and a
// look of any other kind hides both. The segment texts are set even while hidden.
void MateListController::showLook() {
    const MateList::Look& look = presenter_->look();
    segments_[0]->setText(look.first);
    segments_[1]->setText(look.second);
    selectOnline->setVisible(look.kind == MateList::Look::Kind::Switch);
    if (look.kind == MateList::Look::Kind::ColleaguesOnly) {
        titleLabel->setText(QStringLiteral("联系人"));
    }
    titleLabel->setVisible(look.kind == MateList::Look::Kind::ColleaguesOnly);
}

void MateListController::doGetData() {
    presenter_->doGetData();
}

void MateListController::resetData() {
    tableView->reloadData();
    // The search is refreshed after the list, so that open results do not stay behind the rows
    // just reloaded.
    searchDisplay->refresh();
}

// ---------------------------------------------------------------- switch and search

void MateListController::tapOnline(int index) {
    // Any index but 0 checks the second segment, while the presenter gets the index as it came.
    // Checking it here matters for callers other than a click, which has already done so.
    segments_[index == 0 ? 0 : 1]->setChecked(true);
    presenter_->tapOnline(index);
}

void MateListController::filterContentForSearchText(const QString& text) {
    presenter_->filterContentForSearchText(text);
}

// ---------------------------------------------------------------- table

int MateListController::numberOfSectionsInTableView(TableView* table) {
    if (table != tableView) {
        return 1;
    }
    // The empty row sits on grey, the rows on white: decided with the rows, so that the empty row shown
    // before the server has answered is on grey too.
    tableView->setBackgroundColor(isEmptyList() ? QColor(0xe5, 0xe5, 0xe5) : QColor(0xff, 0xff, 0xff));
    // The group section counts as one more: 5 letters with groups give 6 sections, without groups
    // 5. With neither, the minimum of 1 holds the empty row.
    return std::max(1, int(dataArray().size()) + (hasGroupSection() ? 1 : 0));
}

int MateListController::numberOfRowsInSection(TableView* table, int section) {
    if (table != tableView) {
        return int(filterArray().size());
    }
    if (isEmptyList()) {
        return 1;
    }
    // With groups, table section 0 is theirs and section 3 is dataArray()[2]; without them the
    // numbers are equal.
    if (hasGroupSection()) {
        if (section == 0) {
            return int(resetGroups().size());
        }
        --section;
    }
    return int(dataArray().value(section).keyArray.size());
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
    return dataArray().value(section).indexKey;
}

QStringList MateListController::sectionIndexTitlesForTableView(TableView* table) {
    QStringList titles;
    if (table != tableView || isEmptyList()) {
        return titles;
    }
    if (hasGroupSection()) {
        // The groups' key comes first, so that index entries line up with the table's sections.
        titles << kGroupSectionKey;
    }
    for (const UserSections::Section& section : dataArray()) {
        titles << section.indexKey;
    }
    return titles;
}

int MateListController::heightForHeaderInSection(TableView* table, int section) {
    // The group section has a title for the index but no height, so its header takes no room above
    // the first group.
    if (table != tableView || isEmptyList() || (hasGroupSection() && section == 0)) {
        return 0;
    }
    return kHeaderHeight;
}

int MateListController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    // The table is checked as well, so that search results keep normal rows while the main list is
    // empty.
    return isEmptyList() && table == tableView ? table->viewport()->height() : kRowHeight;
}

TableViewCell* MateListController::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (table == tableView && isEmptyList()) {
        auto* empty = static_cast<EmptyListCell*>(
            tableView->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    // Taken from tableView for both tables, as the cell types are registered there and not on the
    // results table.
    auto* cell = static_cast<UserInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    if (table != tableView) {
        cell->fillWithUserDB(filterArray().at(size_t(indexPath.row)));
        return cell;
    }
    int section = indexPath.section;
    if (hasGroupSection()) {
        if (section == 0) {
            cell->fillWithGroupName(resetGroups().value(indexPath.row).gname);
            return cell;
        }
        --section;
    }
    cell->fillWithUserDB(dataArray().value(section).keyArray.at(size_t(indexPath.row)));
    return cell;
}

// First finds what was tapped, leaving exactly one of group and user set, then acts on it by mode.
// The code after the lookup depends on this: where there is no group, user is dereferenced
// unchecked.
void MateListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    std::optional<GroupEntry> group;
    std::optional<UserDB> user;
    if (table != tableView) {
        // A row beyond the current results is ignored, as the presenter may hold a newer, shorter
        // list than the one on screen.
        if (indexPath.row < 0 || size_t(indexPath.row) >= filterArray().size()) {
            return;
        }
        user = filterArray().at(size_t(indexPath.row));
        searchDisplay->searchField()->clearFocus();
    } else {
        if (isEmptyList()) {
            return;
        }
        int section = indexPath.section;
        // The decrement runs only if there is a group section, and the comparison sees the old
        // value: section 0 is a group, section 2 becomes user section 1. Without groups the
        // section stays as it is.
        if (hasGroupSection() && section-- == 0) {
            group = resetGroups().value(indexPath.row);
        } else {
            // The reference to a member of the temporary keeps it alive until the end of this
            // block, long enough to copy the user out.
            const auto& users = dataArray().value(section).keyArray;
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
    // A tap on a user the presenter takes for the agent opens nothing.
    if (presenter_->isAgent(*user)) {
        return;
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    auto* chat = dynamic_cast<ChatToOpen*>(screen);
    // Without a chat screen or a navigation controller nothing can be shown, and the unpushed
    // screen is deleted, as it has no owner yet.
    if (!chat || !navigationController()) {
        delete screen;
        return;
    }
    chat->setUserModel(*user);
    navigationController()->pushViewController(screen, true);
}

// Picking a user, a group only leads one level deeper and a user ends the choice. Picking a group,
// a user's row does nothing and a group ends it. A missing delegate is not told, and a missing
// navigation controller leaves the screen where it is.
void MateListController::selectRowForTraslate(const std::optional<GroupEntry>& group,
                                              const std::optional<UserDB>& user) {
    auto* delegate = dynamic_cast<selectMateDelegate*>(delegate_.data());
    NavigationController* nav = navigationController();
    if (translateToUser()) {
        if (group) {
            openGroup(group->gid, true);
            return;
        }
        if (delegate) {
            delegate->selectUser(*user);
        }
        // Goes straight back to the delegate's own screen, however many group lists were opened on
        // the way: from delegate, list, group, both lists are popped. This needs the delegate to
        // be a ViewController.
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
        // One step back is enough, since groups are not opened one inside another when a group is
        // being picked.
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
    // All settings are made before the push, because viewDidLoad reads the mode and starts the
    // presenter.
    next->setGroupID(gid);
    if (picker) {
        // The same delegate goes down every level, so the list where the user is finally chosen
        // reports to the screen that asked.
        next->setDelegate(dynamic_cast<selectMateDelegate*>(delegate_.data()));
        // With picker true the presenter must hold a user to transfer, as the value is
        // dereferenced; the one call that passes true sits under translateToUser().
        next->setTraslateUser(*presenter_->traslateUser());
        next->setOnlyTransUser(true);
    }
    nav->pushViewController(next, true);
}
