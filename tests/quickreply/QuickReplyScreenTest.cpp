// The quick-reply panel and its editor screens as the agent meets them: the
// app signed in to the whole local platform, offscreen, with real widgets and
// a real store file. The panel sits in a small host screen at the input bar's
// height, with a delegate that records what the panel hands over. Every tap,
// swipe and key goes through the window, where Qt's own hit-testing picks the
// widget; controls are found by what they show.
#include "ScreenFixture.h"

#include "QuickReplyStore.h"

#include "DBModel/ShopDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "NetManager/Endpoints.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "view/inputShortReplyView.h"
#include "view/shortReplyDelegate.h"
#include "viewController/quickreply/AddShortController.h"
#include "viewController/quickreply/EditShortRplyController.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kAgent = u"demo_agent"_s;
const QString kFirstPhrase = u"您好#E-微笑，请问有什么可以帮您？"_s;
const QString kSecondPhrase = u"亲，今天下单今天发货哦#E-握手"_s;

class RecordingHost : public shortReplyDelegate {
public:
    void selectShortReply(const QString& text) override { selected.append(text); }
    void reloadReply(const QString& groupName) override { reloads.append(groupName); }
    QStringList selected;
    QStringList reloads;
};

class QuickReplyScreenTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Each test starts as a new account: nothing stored, the demo list on the server.
        ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
            w.removeWhere<ShortReplyDB>({});
            w.removeWhere<ShortReplyGroupDB>({});
            ShopDB shop = w.firstOrCreate<ShopDB>();
            w.set(shop, &ShopDB::hasShortReply, std::optional<bool>(false));
        }));
        platform().services.quickReplies().reset();
        platform().services.clearReplies();
        platform().services.clearFault();
    }

    void TearDown() override {
        // A test ends once the app has the answers it asked for: a change still waiting for the server keeps
        // its busy indicator over the next test's taps, and its answer lands in that test's store.
        EXPECT_TRUE(busyTexts().isEmpty())
            << "still waiting for the server at the end of the test: " << busyTexts().toStdString();
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        platform().services.clearReplies();
        platform().services.clearFault();
        advance(2500); // lets the toasts go
        ScreenFixture::TearDown();
    }

    // A host screen on the current tab with the panel at the bottom, 192 high, as the input bar shows it.
    inputShortReplyView* openPanel() {
        auto* host = new QWBaseController();
        host->setTitle(u"聊天"_s);
        host->setHidesBottomBarWhenPushed(true);
        auto* panel = new inputShortReplyView(CurrentSession::current(), host);
        panel->setDelegate(&recorder);
        topScreen()->navigationController()->pushViewController(host, false);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == host && host->isVisible(); }));
        panel->setGeometry(0, host->height() - 192, host->width(), 192);
        panel->show();
        return panel;
    }

    // ---- Through the window ----

    // Whether a click at the middle of the widget would reach it.
    static bool reachable(QWidget* widget) {
        return widget && Person::whyNotReached(widget, widget->rect().center()).isEmpty();
    }

    // A swipe to the left over the widget, through the window.
    static bool swipeLeft(QWidget* widget) {
        const QPoint at = widget ? widget->rect().center() : QPoint();
        if (!Person::pressOn(widget, at)) {
            return false;
        }
        for (int dx = 10; dx <= 80; dx += 10) {
            Person::moveOver(widget, at - QPoint(dx, 0));
        }
        Person::releaseOver(widget, at - QPoint(80, 0));
        return true;
    }

    // Replaces the text of the field as a person does: a tap into it, select all, then type.
    static void retype(QWidget* field, const QString& text) {
        EXPECT_TRUE(click(field));
        Person::keyInto(field, Qt::Key_A, Qt::ControlModifier);
        Person::keyInto(field, Qt::Key_Backspace);
        Person::typeKeys(field, text);
    }

    // The visible button or label in the window (or within) that shows this text.
    static QWidget* see(const QString& text, QWidget* within = nullptr) {
        QWidget* root = within ? within : window();
        QWidget* found = nullptr;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible()) {
                continue;
            }
            auto* button = qobject_cast<QAbstractButton*>(w);
            auto* label = qobject_cast<QLabel*>(w);
            if ((button && button->text() == text) || (label && label->text() == text)) {
                found = w;
            }
        }
        return found;
    }

    // The texts of the busy indicators shown (a spinner, which takes the taps), joined with "|"; "" when
    // none.
    static QString busyTexts() {
        QStringList texts;
        for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
            if (hud->isVisible() && hud->mode() == ProgressHUD::Mode::Indeterminate) {
                const QString text = (hud->labelText() + u' ' + hud->detailsLabelText()).trimmed();
                texts << (text.isEmpty() ? u"(a spinner)"_s : text);
            }
        }
        return texts.join(u'|');
    }

    // The visible row of the panel that shows the group name or the phrase.
    static ShortCell* rowShowing(inputShortReplyView* panel, const QString& text) {
        const QRect view = panel->shortTable->viewport()->rect();
        for (ShortCell* cell : panel->shortTable->findChildren<ShortCell*>()) {
            const QRect place(cell->mapTo(panel->shortTable->viewport(), QPoint(0, 0)), cell->size());
            if (!cell->isVisible() || !view.intersects(place)) {
                continue;
            }
            if ((cell->isGroupRow() && cell->labelText->text() == text) ||
                (!cell->isGroupRow() && cell->getAttrStr() == text)) {
                return cell;
            }
        }
        return nullptr;
    }

    // The shown rows from top to bottom: groups in brackets.
    static QStringList shownRows(inputShortReplyView* panel) {
        QList<ShortCell*> cells;
        for (ShortCell* cell : panel->shortTable->findChildren<ShortCell*>()) {
            if (cell->isVisible() && reachable(cell)) {
                cells.append(cell);
            }
        }
        std::sort(cells.begin(), cells.end(), [](ShortCell* a, ShortCell* b) {
            return a->mapTo(window(), QPoint(0, 0)).y() < b->mapTo(window(), QPoint(0, 0)).y();
        });
        QStringList texts;
        for (ShortCell* cell : cells) {
            texts.append(cell->isGroupRow() ? u"[%1]"_s.arg(cell->labelText->text()) : cell->getAttrStr());
        }
        return texts;
    }

    // Swipes the row and taps its revealed button with that title.
    static bool tapSwipeButton(inputShortReplyView* panel, const QString& rowText, const QString& title) {
        if (!swipeLeft(rowShowing(panel, rowText)) || !panel->shortTable->editActionsView()) {
            return false;
        }
        return click(see(title, panel->shortTable->editActionsView()));
    }

    // Taps "确定" on the delete sheet once it shows.
    static bool confirmSheet() {
        QWidget* sure = nullptr;
        return advanceUntil([&] { return (sure = see(u"确定"_s)) != nullptr; }) && click(sure);
    }

    template <class Screen> static Screen* shownScreen() {
        Screen* screen = nullptr;
        EXPECT_TRUE(advanceUntil([&] {
            screen = qobject_cast<Screen*>(topScreen());
            return screen && screen->isVisible() && !screen->navigationController()->isTransitioning();
        }));
        return screen;
    }

    // Taps the panel's "开始同步" and waits for the download to end.
    static bool syncFirstTime(inputShortReplyView* panel) {
        return click(see(u"开始同步"_s, panel)) && waitUntil([&] { return !panel->isSyncing(); }, 15000);
    }

    // Opens the edit screen from the panel's strip.
    static EditShortRplyController* openEditScreen(inputShortReplyView* panel) {
        return click(see(u"编辑短语"_s, panel)) ? shownScreen<EditShortRplyController>() : nullptr;
    }

    // Leaves the top screen by the bar's back button.
    static bool goBack(ViewController* to) {
        return click(topScreen()->navigationController()->backButton()) && advanceUntil([&] {
                   return topScreen() == to && !to->navigationController()->isTransitioning();
               });
    }

    static FullScreenInputView& dialog() { return *FullScreenInputView::sharedFullScreenInputView(); }

    static std::vector<ShortReplyGroupDB> storedGroups() {
        return agentStore()->main().fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)});
    }

    RecordingHost recorder;
};

TEST_F(QuickReplyScreenTest, NewAccountSynchronisesOnceAndSeesTheDemoGroupsClosed) {
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(see(u"您是第一次使用Morvek,"_s, panel));
    ASSERT_TRUE(see(u"需要手动同步一次快捷短语"_s, panel));
    EXPECT_FALSE(see(u"同步短语"_s, panel)); // no strip under the prompt
    EXPECT_FALSE(screenshot(u"quickreply_first_use.png"_s).isEmpty());

    ASSERT_TRUE(click(see(u"开始同步"_s, panel)));
    // While the download runs the sync button is off and the busy indicator says so.
    EXPECT_FALSE(panel->btnSyc->isEnabled());
    EXPECT_TRUE(shownHudTexts().contains(u"下载中"_s));
    ASSERT_TRUE(waitUntil([&] { return !panel->isSyncing(); }, 15000));
    EXPECT_FALSE(see(u"开始同步"_s, panel));
    EXPECT_EQ(shownRows(panel), (QStringList{u"[常用语]"_s, u"[售后]"_s}));
    EXPECT_TRUE(reachable(see(u"同步短语"_s, panel)));
    EXPECT_TRUE(reachable(see(u"编辑短语"_s, panel)));
    EXPECT_FALSE(shownHudTexts().contains(u"下载中"_s));
    // The phrases found mark the shop as one with quick replies.
    EXPECT_TRUE(agentStore()->main().first<ShopDB>()->hasShortReply.value_or(false));
    EXPECT_EQ(recorder.reloads.last(), QString());
}

TEST_F(QuickReplyScreenTest, SyncThatFindsNothingInvitesToAddAPhrase) {
    platform().services.quickReplies().setGroups(kAgent, {});
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(syncFirstTime(panel));
    EXPECT_EQ(panel->label1->text(), QString());
    EXPECT_TRUE(see(u"您还未设置快捷短语，快来添加吧"_s, panel));
    EXPECT_FALSE(screenshot(u"quickreply_nothing_found.png"_s).isEmpty());

    // Now the button opens the add screen, which offers no save without a group.
    ASSERT_TRUE(click(see(u"添加快捷短语"_s, panel)));
    AddShortController* add = shownScreen<AddShortController>();
    ASSERT_TRUE(add);
    ASSERT_TRUE(click(add->textInput));
    Person::typeKeys(window(), u"你好"_s);
    EXPECT_EQ(add->textInput->toPlainText(), u"你好"_s);
    EXPECT_FALSE(see(u"保存"_s));
}

TEST_F(QuickReplyScreenTest, OpeningAGroupAndTappingAPhraseHandsItToTheHost) {
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(syncFirstTime(panel));
    ASSERT_TRUE(click(rowShowing(panel, u"常用语"_s)));
    EXPECT_EQ(shownRows(panel), (QStringList{u"[常用语]"_s, kFirstPhrase, kSecondPhrase, u"[售后]"_s}));
    EXPECT_TRUE(storedGroups()[0].isFold.value_or(false));
    ShortCell* phrase = rowShowing(panel, kFirstPhrase);
    ASSERT_TRUE(phrase);
    // The face shows as its picture, not as its code.
    EXPECT_TRUE(phrase->labelText->text().contains(u"<img"_s));
    EXPECT_FALSE(phrase->labelText->text().contains(u"#E-"_s));

    ASSERT_TRUE(click(phrase));
    EXPECT_EQ(recorder.selected, QStringList{kFirstPhrase});
    EXPECT_EQ(phrase->contentColor(), inputShortReplyView::kTapColor);
    ASSERT_TRUE(click(rowShowing(panel, kSecondPhrase)));
    EXPECT_EQ(phrase->contentColor(), QColor(Qt::white));
    EXPECT_EQ(recorder.selected, (QStringList{kFirstPhrase, kSecondPhrase}));
    // Outside edit mode a swipe reveals no buttons.
    ASSERT_TRUE(swipeLeft(rowShowing(panel, kFirstPhrase)));
    EXPECT_FALSE(panel->shortTable->editActionsView());
    EXPECT_FALSE(see(u"编辑"_s, panel));
    EXPECT_FALSE(screenshot(u"quickreply_list.png"_s).isEmpty());

    // The group closes again on a second tap.
    ASSERT_TRUE(click(rowShowing(panel, u"常用语"_s)));
    EXPECT_EQ(shownRows(panel), (QStringList{u"[常用语]"_s, u"[售后]"_s}));
}

TEST_F(QuickReplyScreenTest, EditingRefusesBadTextsAndWhatTheServerAcceptedShowsInTheBarsPanel) {
    inputShortReplyView* bar = openPanel();
    ViewController* host = topScreen();
    ASSERT_TRUE(syncFirstTime(bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    inputShortReplyView* panel = screen->panel();
    EXPECT_FALSE(see(u"同步短语"_s, panel));
    EXPECT_TRUE(reachable(see(u"添加快捷短语"_s, panel)));
    EXPECT_EQ(screen->title(), u"编辑快捷短语"_s);
    ASSERT_TRUE(click(rowShowing(panel, u"常用语"_s)));
    ASSERT_EQ(shownRows(panel).size(), 4);

    struct Case {
        QString row;
        QString text;
        QString refusal;
    };
    const QList<Case> cases{
        {kFirstPhrase, QString(701, u'好'), u"快捷短语长度不能超过700字"_s},
        {kFirstPhrase, u"   "_s, u"快捷短语无效"_s},
        {u"常用语"_s, QString(21, u'组'), u"分组名不能超过20"_s},
        {u"常用语"_s, u" \t "_s, u"快捷短语分组名无效"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        const qsizetype sent = platform().services.received().size();
        ASSERT_TRUE(tapSwipeButton(panel, c.row, u"编辑"_s));
        ASSERT_TRUE(dialog().isShown());
        retype(dialog().inputText, c.text);
        ASSERT_TRUE(click(see(u"保存"_s, &dialog())));
        EXPECT_TRUE(dialog().isShown());
        EXPECT_TRUE(waitUntil([&] { return shownHudTexts().contains(c.refusal); }))
            << shownHudTexts().toStdString();
        EXPECT_EQ(platform().services.received().size(), sent);
        ASSERT_TRUE(click(dialog().btnCancel));
        advance(2500);
    }
    EXPECT_FALSE(screenshot(u"quickreply_edit_screen.png"_s).isEmpty());

    // 700 characters go to the server, then into the store and both panels.
    const QString longest = QString(699, u'好') + u'尾';
    ASSERT_TRUE(tapSwipeButton(panel, kFirstPhrase, u"编辑"_s));
    EXPECT_EQ(dialog().inputText->toPlainText(), kFirstPhrase);
    retype(dialog().inputText, longest);
    ASSERT_TRUE(click(see(u"保存"_s, &dialog())));
    EXPECT_FALSE(dialog().isShown());
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"同步成功"_s); }, 15000));
    const QUrlQuery sent = platform().services.received(u"/sp/updatesp.do"_s).last().query;
    EXPECT_EQ(sent.queryItemValue(u"phaseid"_s), u"11"_s);
    EXPECT_EQ(sent.queryItemValue(u"groupid"_s), u"1"_s);
    EXPECT_EQ(storedGroups()[0].shortReplies(agentStore()->main())[0].text, longest);
    EXPECT_TRUE(rowShowing(panel, longest));

    // A 20-character group name is accepted.
    advance(2500);
    const QString name(20, u'组');
    ASSERT_TRUE(tapSwipeButton(panel, u"常用语"_s, u"编辑"_s));
    retype(dialog().inputText, name);
    ASSERT_TRUE(click(see(u"保存"_s, &dialog())));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"同步成功"_s); }, 15000));
    EXPECT_EQ(storedGroups()[0].name, name);
    EXPECT_EQ(platform().services.quickReplies().groups(kAgent)[0][u"groupName"_s].toString(), name);

    // Back in the chat the bar's panel shows both changes, the renamed group open; nothing reloaded it.
    advance(2500);
    ASSERT_TRUE(goBack(host));
    EXPECT_EQ(shownRows(bar).mid(0, 2), (QStringList{u"[%1]"_s.arg(name), longest}));
    EXPECT_FALSE(screenshot(u"quickreply_bar_after_edit.png"_s).isEmpty());
}

TEST_F(QuickReplyScreenTest, TheGroupOfIdZeroStaysButItsPhrasesAreEditedOnTheServer) {
    platform().services.quickReplies().setGroups(
        kAgent,
        QJsonArray{QJsonObject{
            {u"groupid"_s, 0},
            {u"groupName"_s, u"系统分组"_s},
            {u"sps"_s,
             QJsonArray{QJsonObject{{u"phaseid"_s, 901}, {u"order"_s, 1}, {u"content"_s, u"系统短语"_s}}}}}});
    inputShortReplyView* bar = openPanel();
    ASSERT_TRUE(syncFirstTime(bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    inputShortReplyView* panel = screen->panel();
    ASSERT_TRUE(click(rowShowing(panel, u"系统分组"_s)));
    ASSERT_EQ(shownRows(panel), (QStringList{u"[系统分组]"_s, u"系统短语"_s}));
    // The group row offers nothing; its phrase offers editing and deleting.
    ASSERT_TRUE(swipeLeft(rowShowing(panel, u"系统分组"_s)));
    EXPECT_FALSE(panel->shortTable->editActionsView());
    EXPECT_EQ(rowShowing(panel, u"系统分组"_s)->cellDelegate, nullptr);

    const qsizetype sent = platform().services.received(u"/sp/updatesp.do"_s).size();
    ASSERT_TRUE(tapSwipeButton(panel, u"系统短语"_s, u"编辑"_s));
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().inputText->toPlainText(), u"系统短语"_s);
    retype(dialog().inputText, u"改过的短语"_s);
    ASSERT_TRUE(click(see(u"保存"_s, &dialog())));
    // Done once the app has the server's answer: the phrase shows as edited, in the group still there.
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"同步成功"_s); }, 15000))
        << shownHudTexts().toStdString();
    ASSERT_EQ(platform().services.received(u"/sp/updatesp.do"_s).size(), sent + 1);
    const QUrlQuery query = platform().services.received(u"/sp/updatesp.do"_s).last().query;
    EXPECT_EQ(query.queryItemValue(u"phaseid"_s), u"901"_s);
    EXPECT_EQ(query.queryItemValue(u"groupid"_s), u"0"_s);
    EXPECT_EQ(query.queryItemValue(u"content"_s, QUrl::FullyDecoded), u"改过的短语"_s);
    const QJsonArray kept = platform().services.quickReplies().groups(kAgent);
    EXPECT_EQ(kept[0][u"sps"_s][0][u"content"_s].toString(), u"改过的短语"_s);
    drain();
    EXPECT_EQ(shownRows(panel), (QStringList{u"[系统分组]"_s, u"改过的短语"_s}));
    EXPECT_TRUE(busyTexts().isEmpty()) << busyTexts().toStdString();
    advance(2500); // lets the toast go
    EXPECT_FALSE(screenshot(u"quickreply_group_zero_edited.png"_s).isEmpty());
}

TEST_F(QuickReplyScreenTest, DeleteTheServerRefusesKeepsTheRow) {
    inputShortReplyView* bar = openPanel();
    ASSERT_TRUE(syncFirstTime(bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    inputShortReplyView* panel = screen->panel();
    ASSERT_TRUE(click(rowShowing(panel, u"常用语"_s)));
    platform().services.setReply(u"/sp/deletesp.do"_s, R"({"code":"0","msg":"busy"})");

    ASSERT_TRUE(tapSwipeButton(panel, kFirstPhrase, u"删除"_s));
    ASSERT_TRUE(advanceUntil([] { return see(u"请确认删除此快捷短语"_s) != nullptr; }));
    ASSERT_TRUE(confirmSheet());
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"删除失败"_s); }, 15000));
    EXPECT_EQ(platform().services.received(u"/sp/deletesp.do"_s).size(), 1);
    EXPECT_EQ(agentStore()->main().count<ShortReplyDB>(), 4);
    drain();
    EXPECT_TRUE(rowShowing(panel, kFirstPhrase));

    // Accepted, the phrase leaves the server, the store and the list; this time from the row's context menu.
    platform().services.clearReplies();
    advance(2500);
    ASSERT_TRUE(click(rowShowing(panel, kFirstPhrase), std::nullopt, Qt::RightButton));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles.append(action->text());
    }
    ASSERT_EQ(titles, (QStringList{u"编辑"_s, u"删除"_s}));
    ASSERT_TRUE(click(menu, menu->actionGeometry(menu->actions()[1]).center()));
    ASSERT_TRUE(confirmSheet());
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"删除成功"_s); }, 15000));
    drain();
    EXPECT_EQ(agentStore()->main().count<ShortReplyDB>(), 3);
    EXPECT_EQ(shownRows(panel), (QStringList{u"[常用语]"_s, kSecondPhrase, u"[售后]"_s}));
}

TEST_F(QuickReplyScreenTest, GroupsAndPhrasesAddedShowInThePanelsAndComeBackFromAFreshSync) {
    inputShortReplyView* bar = openPanel();
    ViewController* host = topScreen();
    ASSERT_TRUE(syncFirstTime(bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(click(see(u"添加快捷短语"_s, screen->panel())));
    AddShortController* add = shownScreen<AddShortController>();
    ASSERT_TRUE(add);
    drain();
    EXPECT_EQ(add->btnGroup->text(), u"常用语"_s);
    EXPECT_FALSE(see(u"保存"_s));

    // A name that exists is refused; one that differs in case only is not.
    ASSERT_TRUE(click(see(u"添加分组"_s, add)));
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().title->text(), u"添加分组"_s);
    const struct {
        QString name;
        QString refusal;
    } refused[]{{u"售后"_s, u"分组已存在"_s},
                {u"   "_s, u"请输入分组名称"_s},
                {QString(21, u'组'), u"分组名不能超过20"_s}};
    for (const auto& r : refused) {
        retype(dialog().inputText, r.name);
        ASSERT_TRUE(click(see(u"保存"_s, &dialog())));
        EXPECT_TRUE(dialog().isShown());
        EXPECT_TRUE(waitUntil([&] { return shownHudTexts().contains(r.refusal); }))
            << r.refusal.toStdString();
    }
    retype(dialog().inputText, u"VIP客户"_s);
    ASSERT_TRUE(click(see(u"保存"_s, &dialog())));
    EXPECT_FALSE(dialog().isShown());
    ASSERT_TRUE(waitUntil([&] { return add->btnGroup->text() == u"VIP客户"_s; }, 15000));
    EXPECT_EQ(storedGroups().size(), 3u);
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"添加成功"_s); }));

    ASSERT_TRUE(click(add->textInput));
    Person::typeKeys(window(), u"欢迎再来#E-爱心"_s);
    ASSERT_TRUE(see(u"保存"_s));
    advance(2500); // lets the toasts go
    EXPECT_FALSE(screenshot(u"quickreply_add_screen.png"_s).isEmpty());
    // The picker chooses among the groups.
    for (const auto& [index, name] : {std::pair{1, u"售后"_s}, std::pair{2, u"VIP客户"_s}}) {
        ASSERT_TRUE(click(see(u"选择分组"_s, add)));
        ASSERT_TRUE(add->picker());
        QListWidget* list = add->picker()->list();
        ASSERT_TRUE(advanceUntil([&] { return reachable(list); }));
        ASSERT_TRUE(click(list->viewport(), list->visualItemRect(list->item(index)).center()));
        ASSERT_TRUE(click(add->picker()->doneButton()));
        EXPECT_EQ(add->btnGroup->text(), name);
        EXPECT_EQ(add->selectGroup(), index);
        advance(500);
    }
    // "保存" goes with the text.
    retype(add->textInput, QString());
    EXPECT_FALSE(see(u"保存"_s));
    // Over 700 characters nothing is sent.
    Person::typeKeys(window(), QString(701, u'好'));
    ASSERT_TRUE(click(see(u"保存"_s)));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"快捷短语长度不能超过700字"_s); }));
    EXPECT_TRUE(platform().services.received(u"/sp/addsp.do"_s).isEmpty());
    retype(add->textInput, u"欢迎再来#E-爱心"_s);
    ASSERT_TRUE(click(see(u"保存"_s)));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"保存成功"_s); }, 15000))
        << shownHudTexts().toStdString();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    // That group opens, in the edit screen's panel and in the bar's alike.
    EXPECT_EQ(shownRows(screen->panel()),
              (QStringList{u"[常用语]"_s, u"[售后]"_s, u"[VIP客户]"_s, u"欢迎再来#E-爱心"_s}));
    EXPECT_EQ(bar->tabelData().back().phrase.text, u"欢迎再来#E-爱心"_s);
    const auto groups = storedGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[2].defaultInsert.value_or(false));
    EXPECT_FALSE(groups[0].defaultInsert.value_or(false));

    // A fresh download, which puts the server's list in place of the stored one, brings back what was added.
    advance(2500); // lets the toast go
    ASSERT_TRUE(goBack(host));
    const qsizetype asked = platform().services.received(u"/sp/querysp.do"_s).size();
    ASSERT_TRUE(click(see(u"同步短语"_s, bar)));
    ASSERT_TRUE(waitUntil([&] { return !bar->isSyncing(); }, 15000));
    EXPECT_EQ(platform().services.received(u"/sp/querysp.do"_s).size(), asked + 1);
    EXPECT_EQ(shownRows(bar), (QStringList{u"[常用语]"_s, u"[售后]"_s, u"[VIP客户]"_s}));
    ASSERT_TRUE(click(rowShowing(bar, u"VIP客户"_s)));
    EXPECT_EQ(shownRows(bar).mid(2), (QStringList{u"[VIP客户]"_s, u"欢迎再来#E-爱心"_s}));
}

TEST_F(QuickReplyScreenTest, SyncNeverAnsweredFailsAfterTheTimeOutAndKeepsTheStore) {
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(syncFirstTime(panel));
    ASSERT_TRUE(click(rowShowing(panel, u"常用语"_s)));
    const QStringList before = shownRows(panel);

    // The app service now takes requests and never answers.
    QFile in(platform().endpointsFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject endpoints = QJsonDocument::fromJson(in.readAll()).object();
    for (const QString& kind : {u"test"_s, u"online"_s}) {
        QJsonObject section = endpoints[kind].toObject();
        section.insert(u"app"_s, platform().services.rawBaseUrl());
        endpoints.insert(kind, section);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(u"endpoints.json"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(endpoints).toJson());
    out.close();
    ASSERT_EQ(Endpoints::load(file), QString());
    LogicManager::sharedLogicManager().setConnection(2);
    platform().services.setFault(HttpServices::Fault::NoAnswer);
    const qsizetype asked = platform().services.received(u"/sp/querysp.do"_s).size();

    QWidget* again = see(u"同步短语"_s, panel);
    ASSERT_TRUE(click(again));
    ASSERT_TRUE(
        waitUntil([&] { return platform().services.received(u"/sp/querysp.do"_s).size() == asked + 1; }));
    EXPECT_TRUE(panel->isSyncing());
    EXPECT_FALSE(again->isEnabled());
    // While it runs, its busy indicator keeps the button out of reach (a person waits for it to go).
    EXPECT_THAT(Person::whyNotReached(again, again->rect().center()).toStdString(),
                ::testing::HasSubstr("is covered by ProgressHUD"));
    advance(29000);
    drain();
    EXPECT_TRUE(panel->isSyncing());
    EXPECT_TRUE(advanceUntil([] { return shownHudTexts().contains(u"下载失败"_s); }, 3000));
    EXPECT_FALSE(panel->isSyncing());
    EXPECT_TRUE(again->isEnabled());
    // Nothing started a second download.
    EXPECT_EQ(platform().services.received(u"/sp/querysp.do"_s).size(), asked + 1);
    EXPECT_EQ(shownRows(panel), before);
    EXPECT_EQ(agentStore()->main().count<ShortReplyDB>(), 4);
    EXPECT_TRUE(storedGroups()[0].isFold.value_or(false));

    platform().services.clearFault();
    ASSERT_EQ(Endpoints::load(platform().endpointsFile), QString());
    LogicManager::sharedLogicManager().setConnection(2);
}

} // namespace
