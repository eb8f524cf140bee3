/*
 * Drives one screen through a tree of groups without pushing a new one for each level.
 * ContactGroupList holds the rows and the breadcrumb; a tap on a sub-group or a choice in the
 * drop-down goes to it, and its changed signal reloads the table. groupItem and the title are kept
 * here and must move along with the presenter. Each row carries a kind that picks its cell and
 * what a tap does. Chats are opened through ContactSearch, which also runs the search bar. The
 * owner sets groupItem before viewDidLoad, which hands it to the presenter.
 */
#include "viewController/Contacts/ContactListViewController.h"

#include "cell/ContactListCell.h"
#include "cell/ContactListSectionCell.h"
#include "cell/UserInfoCell.h"
#include "platform/log/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Theme.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"
#include "viewController/Contacts/ContactSearch.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

ContactListViewController::ContactListViewController(ContactListService& service,
                                                     std::shared_ptr<Session> session, QWidget* parent)
    : QWBaseController(parent), presenter_(new ContactGroupList(service, session, this)) {
    setHidesBottomBarWhenPushed(true);
    showPresenterNotices(*presenter_, this);
    tableView = new TableView(this);
    tableView->setObjectName(QStringLiteral("groupTable"));
    connect(presenter_, &ContactGroupList::changed, tableView, &TableView::reloadData);
    // The session is moved only here, after the presenter took its copy in the initialiser list;
    // the parameter is empty from this line on.
    search = new ContactSearch(tableView, service, std::move(session));
    titleButton = new QPushButton();
    titleButton->setObjectName(QStringLiteral("titleButton"));
    titleButton->setFlat(true);
    titleButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    cateLabel = new QLabel(titleButton);
    cateLabel->setObjectName(QStringLiteral("cateLabel"));
    // The open group's name, from the server: shown as written, never as markup.
    cateLabel->setTextFormat(Qt::PlainText);
    cateLabel->setFont(Theme::font(17, true));
    cateLabel->setAlignment(Qt::AlignCenter);
    cateLabel->setStyleSheet(QStringLiteral("color:white;"));
    // The label covers the whole 200 by 44 button, so it must let the mouse through or the button
    // would never be clicked.
    cateLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleButton->setFixedSize(200, 44);
    cateLabel->setGeometry(0, 0, 200, 44);
    connect(titleButton, &QPushButton::clicked, this, [this] { navBtnClicked(); });
    setTitleView(titleButton);
    // The word class is needed: inside this type the plain name DWPOPView means the delegate
    // method of the same name, which hides the view's type.
    popView = new class DWPOPView(this);
    popView->hide();
}

ContactListViewController::~ContactListViewController() = default;

void ContactListViewController::viewDidLoad() {
    tableView->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    tableView->registerCell(ContactListCell::kReuseIdentifier, [] { return new ContactListCell(); });
    tableView->registerCell(ContactListSectionCell::kReuseIdentifier,
                            [] { return new ContactListSectionCell(); });
    tableView->registerCell(UserInfoCell::kReuseIdentifier, [] { return new UserInfoCell(); });
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setSectionHeaderHeight(20);
    popView->setDelegate(this);
    popView->fillWithObject(presenter_->parentGroups());
    // groupItem is read here, so setting it after the screen has loaded would not change which
    // group is fetched.
    presenter_->start(groupItem);
    showGroupTitle(groupItem);
}

void ContactListViewController::showGroupTitle(const GroupItem& group) {
    // The label gets a shortened name where needed, while the screen's own title keeps it whole.
    showCateText(group.groupName);
    setTitle(group.groupName);
}

void ContactListViewController::showCateText(const QString& name) {
    // A name longer than the bar's room ends in "…", as the bar's other titles do, rather than being
    // cut at both ends around its middle.
    cateLabel->setText(cateLabel->fontMetrics().elidedText(name, Qt::ElideRight, cateLabel->width()));
}

void ContactListViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    search->searchBar()->setGeometry(0, 0, width(), SearchDisplayController::kBarHeight);
    tableView->setGeometry(0, SearchDisplayController::kBarHeight, width(),
                           std::max(0, height() - SearchDisplayController::kBarHeight));
    // The drop-down spans the whole screen, search bar included, not just the table.
    popView->setGeometry(rect());
}

void ContactListViewController::doGetDatas() {
    presenter_->doGetDatas();
}

void ContactListViewController::contactListSectionCell(int index) {
    presenter_->showMembers(index);
}

void ContactListViewController::navBtnClicked() {
    // Filled afresh at each tap, because the groups above the open one change as the user goes
    // down the tree or back up.
    popView->fillWithObject(presenter_->parentGroups());
    popView->setGeometry(rect());
    // Brought in front of its siblings, the table and the search bar, before it is shown.
    popView->raise();
    popView->showAnimation();
}

void ContactListViewController::DWPOPView(class DWPOPView*, const GroupItem& item) {
    Log::info(QStringLiteral("===clicled...."));
    showCateText(item.groupName);
    // A refusal from the presenter means there is no group to show here, so the screen is popped
    // and groupItem stays as it was. Otherwise the choice becomes the open group.
    if (!presenter_->chooseFromBreadcrumb(item)) {
        if (NavigationController* nav = navigationController()) {
            nav->popViewControllerAnimated(true);
        }
        return;
    }
    groupItem = item;
}

bool ContactListViewController::navigationShouldPopOnBackButton() {
    // The presenter is told before the screen goes, so it can put the breadcrumb back; the answer
    // is true in every case, so going back is not held up.
    presenter_->leave();
    return true;
}

int ContactListViewController::numberOfSectionsInTableView(TableView*) {
    // One section even with no data, so that the "nothing found" row has a place.
    return std::max<int>(1, int(dataArray().size()));
}

int ContactListViewController::numberOfRowsInSection(TableView*, int section) {
    if (dataArray().isEmpty()) {
        return 1;
    }
    return int(dataArray().value(section).second.size());
}

QString ContactListViewController::titleForHeaderInSection(TableView*, int section) {
    return dataArray().value(section).first;
}

QStringList ContactListViewController::sectionIndexTitlesForTableView(TableView*) {
    QStringList titles;
    // Untitled sections add an empty entry as well, so an entry's position stays equal to its
    // section number.
    for (const Section& section : dataArray()) {
        titles << section.first;
    }
    return titles;
}

int ContactListViewController::heightForHeaderInSection(TableView*, int section) {
    // A section without a letter gets no header space; out of range, value() gives a default
    // section, whose title is empty too.
    return dataArray().isEmpty() || dataArray().value(section).first.isEmpty() ? 0 : 20;
}

int ContactListViewController::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return dataArray().isEmpty() ? table->viewport()->height() : kRowHeight;
}

TableViewCell* ContactListViewController::cellForRowAtIndexPath(TableView* table,
                                                                const IndexPath& indexPath) {
    if (dataArray().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    const Row row = dataArray().value(indexPath.section).second.value(indexPath.row);
    switch (row.kind) {
    case Row::Kind::Group: {
        auto* cell = static_cast<ContactListCell*>(
            tableView->dequeueReusableCellWithIdentifier(ContactListCell::kReuseIdentifier));
        cell->fillWithObject(row.group);
        return cell;
    }
    case Row::Kind::Switch: {
        auto* cell = static_cast<ContactListSectionCell*>(
            tableView->dequeueReusableCellWithIdentifier(ContactListSectionCell::kReuseIdentifier));
        // The cell keeps this callback, so it holds a guarded pointer and does nothing once the
        // screen is gone.
        QPointer<ContactListViewController> self(this);
        cell->setDelegate([self](int index) {
            if (self) {
                self->contactListSectionCell(index);
            }
        });
        return cell;
    }
    // Users leave the switch and are filled below it, after the two kinds that return their own
    // cells.
    case Row::Kind::User:
        break;
    }
    auto* cell = static_cast<UserInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->fillWithUserItem(row.user);
    return cell;
}

void ContactListViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (dataArray().isEmpty()) {
        return;
    }
    // A copy, not a reference: openGroup may replace the presenter's rows while row.group is still
    // in use.
    const Row row = dataArray().value(indexPath.section).second.value(indexPath.row);
    if (row.kind == Row::Kind::Group) {
        groupItem = row.group;
        showGroupTitle(row.group);
        presenter_->openGroup(row.group);
        return;
    }
    // A tap on the row of the all/online switch does nothing here; that cell reports its choice
    // through its own callback.
    if (row.kind == Row::Kind::User) {
        search->openChat(row.user);
    }
}
