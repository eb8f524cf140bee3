/*
 * Connects a search bar and its results table to ColleagueSearch. Pressing return sends the text
 * to the presenter, whose found signal reloads the results; the cancel button clears them. The
 * results table asks this object for its rows, and a tap on one goes to openChat, which is public
 * so that a screen can open chats from its own rows the same way. The object is a child of the
 * contents table and is destroyed with it.
 */
#include "viewController/Contacts/ContactSearch.h"

#include "UI_Extensions/QWBaseController.h"
#include "cell/UserInfoCell.h"
#include "platform/log/Log.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/ChatToOpen.h"
#include "view/EmptyListCell.h"
#include "view/PresenterNotices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

ContactSearch::ContactSearch(TableView* contentsTable, ContactListService& service,
                             std::shared_ptr<Session> session)
    : QObject(contentsTable), presenter_(new ColleagueSearch(service, std::move(session), this)) {
    showPresenterNotices(*presenter_, contentsTable);
    // display_ is not set yet at this point; the lambda reads it through resultsTable() only when
    // the signal fires, so no search may finish before the next line has run.
    connect(presenter_, &ColleagueSearch::found, this, [this] { resultsTable()->reloadData(); });
    display_ = new SearchDisplayController(contentsTable);
    TableView* results = display_->searchResultsTableView();
    // Cells are registered on the results table itself, since the cells below are dequeued from
    // the table that asks.
    results->registerCell(EmptyListCell::kReuseIdentifier, [] { return new EmptyListCell(); });
    results->registerCell(UserInfoCell::kReuseIdentifier, [] { return new UserInfoCell(); });
    results->setSectionHeaderHeight(kHeaderHeight);
    results->setDataSource(this);
    results->setDelegate(this);
    // Typing sends nothing to the server: this handler only logs, and the request hangs on the
    // return key below.
    display_->setSearchHandler(
        [](const QString& text) { Log::info(QStringLiteral("search key:%1").arg(text)); });
    connect(display_->searchField(), &QLineEdit::returnPressed, this, [this] {
        display_->searchField()->clearFocus();
        filterContentForSearchText(display_->searchField()->text());
    });
    connect(display_->cancelButton(), &QPushButton::clicked, this, [this] { presenter_->clear(); });
}

QWidget* ContactSearch::searchBar() const {
    return display_->searchBar();
}

TableView* ContactSearch::resultsTable() const {
    return display_->searchResultsTableView();
}

void ContactSearch::filterContentForSearchText(const QString& text) {
    presenter_->search(text);
}

void ContactSearch::openChat(const UserItem& item) {
    const std::optional<UserDB> user = presenter_->userFor(item);
    // Without a stored user there is nothing to give the chat, so no screen is made.
    if (!user) {
        return;
    }
    ViewController* screen =
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController"));
    if (auto* chat = dynamic_cast<ChatToOpen*>(screen)) {
        chat->setUserModel(*user);
    } else {
        // Also reached when no screen was made: the cast of null gives null and deleting null does
        // nothing. A plain screen titled with the nick, or untitled when there is none, takes its
        // place.
        delete screen;
        screen = new QWBaseController();
        screen->setTitle(user->nick.value_or(QString()));
        screen->setHidesBottomBarWhenPushed(true);
    }
    if (AppShell* shell = AppShell::shared()) {
        shell->currentNavPush(screen);
    } else {
        // With no shell nobody takes the screen over, so it has to be deleted here.
        delete screen;
    }
}

int ContactSearch::numberOfSectionsInTableView(TableView*) {
    return std::max<int>(1, int(filterArray().size()));
}

int ContactSearch::numberOfRowsInSection(TableView*, int section) {
    // The single row of an empty result is the "nothing found" row.
    return filterArray().isEmpty() ? 1 : int(filterArray().value(section).second.size());
}

QString ContactSearch::titleForHeaderInSection(TableView*, int section) {
    return filterArray().value(section).first;
}

QStringList ContactSearch::sectionIndexTitlesForTableView(TableView*) {
    QStringList titles;
    for (const auto& section : filterArray()) {
        titles << section.first;
    }
    return titles;
}

int ContactSearch::heightForRowAtIndexPath(TableView* table, const IndexPath&) {
    return filterArray().isEmpty() ? table->viewport()->height() : kRowHeight;
}

int ContactSearch::heightForHeaderInSection(TableView*, int section) {
    return filterArray().value(section).first.isEmpty() ? 0 : kHeaderHeight;
}

TableViewCell* ContactSearch::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
    if (filterArray().isEmpty()) {
        auto* empty = static_cast<EmptyListCell*>(
            table->dequeueReusableCellWithIdentifier(EmptyListCell::kReuseIdentifier));
        empty->tipLabel->setText(QStringLiteral("暂无相关数据"));
        return empty;
    }
    auto* cell =
        static_cast<UserInfoCell*>(table->dequeueReusableCellWithIdentifier(UserInfoCell::kReuseIdentifier));
    cell->fillWithUserItem(filterArray().value(indexPath.section).second.value(indexPath.row));
    return cell;
}

void ContactSearch::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
    if (filterArray().isEmpty()) {
        return;
    }
    // value() returns a temporary; binding the reference to its member keeps that temporary alive
    // to the end of the function, so openChat works on rows that a new search cannot replace.
    const QList<UserItem>& rows = filterArray().value(indexPath.section).second;
    if (indexPath.row < rows.size()) {
        openChat(rows.at(indexPath.row));
    }
    display_->searchField()->clearFocus();
}
