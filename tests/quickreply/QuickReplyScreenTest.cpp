// The quick-reply panel and its editor screens as the agent meets them: the
// app signed in to the whole local platform, offscreen, with real widgets and
// a real store file. The panel sits in a small host screen at the input bar's
// height, with a delegate that records what the panel hands over.
#include "ScreenFixture.h"

#include "QuickReplyStore.h"

#include "DBModel/ShopDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "NetManager/Endpoints.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "view/inputShortReplyView.h"
#include "view/shortReplyDelegate.h"
#include "viewController/quickreply/AddShortController.h"
#include "viewController/quickreply/EditShortRplyController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kAgent = u"demo_agent"_s;
const QString kFirstPhrase = u"您好#E-微笑，请问有什么可以帮您？"_s;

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
        auto* panel = new inputShortReplyView(host);
        panel->setDelegate(&recorder);
        topScreen()->navigationController()->pushViewController(host, false);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == host && host->isVisible(); }));
        panel->setGeometry(0, host->height() - 192, host->width(), 192);
        panel->show();
        return panel;
    }

    // Taps the panel's sync button of the prompt or the strip, and waits for the list.
    static bool syncFrom(QAbstractButton* button, inputShortReplyView* panel) {
        click(button);
        return waitUntil([&] { return !panel->isSyncing(); }, 15000);
    }

    static ShortCell* row(inputShortReplyView* panel, int index) {
        return qobject_cast<ShortCell*>(panel->shortTable->cellForRowAtIndexPath({0, index}));
    }

    // The texts of the rows shown, groups in brackets.
    static QStringList rowTexts(inputShortReplyView* panel) {
        QStringList texts;
        for (const auto& r : panel->tabelData()) {
            texts.append(r.isGroup ? u"[%1]"_s.arg(r.group.name.value_or(QString()))
                                   : r.phrase.text.value_or(QString()));
        }
        return texts;
    }

    // Swipes the row and taps its revealed button with that title.
    static bool tapSwipeButton(inputShortReplyView* panel, int index, const QString& title) {
        if (!panel->shortTable->showEditActions({0, index})) {
            return false;
        }
        for (QPushButton* button : panel->shortTable->editActionsView()->findChildren<QPushButton*>()) {
            if (button->text() == title) {
                click(button);
                return true;
            }
        }
        return false;
    }

    // Opens the edit screen from the panel's strip.
    EditShortRplyController* openEditScreen(inputShortReplyView* panel) {
        click(panel->btnEdit);
        EditShortRplyController* screen = nullptr;
        EXPECT_TRUE(advanceUntil([&] {
            screen = qobject_cast<EditShortRplyController*>(topScreen());
            return screen && screen->isVisible() && !screen->navigationController()->isTransitioning();
        }));
        return screen;
    }

    static FullScreenInputView& dialog() { return *FullScreenInputView::sharedFullScreenInputView(); }

    static std::vector<ShortReplyGroupDB> storedGroups() {
        return agentStore()->main().fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)});
    }

    RecordingHost recorder;
};

TEST_F(QuickReplyScreenTest, NewAccountSynchronisesOnceAndSeesTheDemoGroupsClosed) {
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(panel->isEmptyState());
    EXPECT_EQ(panel->label1->text(), u"您是第一次使用Morvek,"_s);
    EXPECT_EQ(panel->label2->text(), u"需要手动同步一次快捷短语"_s);
    EXPECT_EQ(panel->btnSyc->text(), u"开始同步"_s);
    EXPECT_FALSE(panel->viewBottom->isVisible());
    EXPECT_FALSE(screenshot(u"quickreply_first_use.png"_s).isEmpty());

    click(panel->btnSyc);
    // While the download runs the sync buttons are off and the busy indicator says so.
    EXPECT_FALSE(panel->btnSyc->isEnabled());
    EXPECT_TRUE(shownHudTexts().contains(u"下载中"_s));
    ASSERT_TRUE(waitUntil([&] { return !panel->isSyncing(); }, 15000));
    EXPECT_FALSE(panel->isEmptyState());
    EXPECT_TRUE(panel->isDownloaded());
    EXPECT_TRUE(panel->shortTable->isVisible());
    EXPECT_EQ(rowTexts(panel), (QStringList{u"[常用语]"_s, u"[售后]"_s}));
    EXPECT_EQ(panel->shortTable->numberOfRowsInSection(0), 2);
    EXPECT_EQ(row(panel, 0)->labelText->text(), u"常用语"_s);
    EXPECT_FALSE(shownHudTexts().contains(u"下载中"_s));
    // The phrases found mark the shop as one with quick replies.
    EXPECT_TRUE(agentStore()->main().first<ShopDB>()->hasShortReply.value_or(false));
    EXPECT_EQ(recorder.reloads.last(), QString());
}

TEST_F(QuickReplyScreenTest, SyncThatFindsNothingInvitesToAddAPhrase) {
    platform().services.quickReplies().setGroups(kAgent, {});
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(syncFrom(panel->btnSyc, panel));
    ASSERT_TRUE(panel->isEmptyState());
    EXPECT_EQ(panel->label1->text(), QString());
    EXPECT_EQ(panel->label2->text(), u"您还未设置快捷短语，快来添加吧"_s);
    EXPECT_EQ(panel->btnSyc->text(), u"添加快捷短语"_s);
    EXPECT_FALSE(screenshot(u"quickreply_nothing_found.png"_s).isEmpty());

    // Now the button opens the add screen, which offers no save without a group.
    click(panel->btnSyc);
    AddShortController* add = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        add = qobject_cast<AddShortController*>(topScreen());
        return add && add->isVisible() && !add->navigationController()->isTransitioning();
    }));
    typeText(add->textInput, u"你好"_s);
    EXPECT_FALSE(add->rightBarItem());
}

TEST_F(QuickReplyScreenTest, OpeningAGroupAndTappingAPhraseHandsItToTheHost) {
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(syncFrom(panel->btnSyc, panel));
    click(row(panel, 0));
    EXPECT_EQ(rowTexts(panel),
              (QStringList{u"[常用语]"_s, kFirstPhrase, u"亲，今天下单今天发货哦#E-握手"_s, u"[售后]"_s}));
    EXPECT_TRUE(storedGroups()[0].isFold.value_or(false));
    ShortCell* phrase = row(panel, 1);
    ASSERT_TRUE(phrase);
    EXPECT_EQ(phrase->getAttrStr(), kFirstPhrase);
    // The face shows as its picture, not as its code.
    EXPECT_TRUE(phrase->labelText->text().contains(u"<img"_s));
    EXPECT_FALSE(phrase->labelText->text().contains(u"#E-"_s));

    click(phrase);
    EXPECT_EQ(recorder.selected, QStringList{kFirstPhrase});
    EXPECT_EQ(phrase->contentColor(), inputShortReplyView::kTapColor);
    click(row(panel, 2));
    EXPECT_EQ(phrase->contentColor(), QColor(Qt::white));
    EXPECT_EQ(recorder.selected.size(), 2);
    // Outside edit mode a phrase has no swipe buttons.
    EXPECT_FALSE(panel->shortTable->showEditActions({0, 1}));
    EXPECT_FALSE(screenshot(u"quickreply_list.png"_s).isEmpty());

    // The group closes again on a second tap.
    click(row(panel, 0));
    EXPECT_EQ(rowTexts(panel), (QStringList{u"[常用语]"_s, u"[售后]"_s}));
}

TEST_F(QuickReplyScreenTest, EditingRefusesTooLongTextsAndStoresWhatTheServerAccepted) {
    inputShortReplyView* bar = openPanel();
    ASSERT_TRUE(syncFrom(bar->btnSyc, bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    inputShortReplyView* panel = screen->panel();
    EXPECT_TRUE(panel->isEdit());
    EXPECT_FALSE(panel->btnSync->isVisible());
    EXPECT_TRUE(panel->btnAddShort->isVisible());
    EXPECT_EQ(screen->title(), u"编辑快捷短语"_s);
    click(row(panel, 0));
    ASSERT_EQ(panel->tabelData().size(), 4u);

    struct Case {
        int row;
        QString text;
        QString refusal; // "" when accepted
    };
    const QList<Case> cases{
        {1, QString(701, u'好'), u"快捷短语长度不能超过700字"_s},
        {1, u"   "_s, u"快捷短语无效"_s},
        {0, QString(21, u'组'), u"分组名不能超过20"_s},
        {0, u" \t "_s, u"快捷短语分组名无效"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        const qsizetype sent = platform().services.received().size();
        ASSERT_TRUE(tapSwipeButton(panel, c.row, u"编辑"_s));
        ASSERT_TRUE(dialog().isShown());
        dialog().inputText->setPlainText(c.text);
        dialog().btnSure();
        EXPECT_TRUE(dialog().isShown());
        EXPECT_TRUE(waitUntil([&] { return shownHudTexts().contains(c.refusal); }))
            << shownHudTexts().toStdString();
        EXPECT_EQ(platform().services.received().size(), sent);
        dialog().btnCancell();
        advance(2500);
    }
    EXPECT_FALSE(screenshot(u"quickreply_edit_screen.png"_s).isEmpty());

    // 700 characters go to the server and then into the store and both lists.
    const QString longest(700, u'好');
    ASSERT_TRUE(tapSwipeButton(panel, 1, u"编辑"_s));
    EXPECT_EQ(dialog().inputText->toPlainText(), kFirstPhrase);
    dialog().inputText->setPlainText(longest);
    dialog().btnSure();
    EXPECT_FALSE(dialog().isShown());
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"同步成功"_s); }, 15000));
    const QUrlQuery sent = platform().services.received(u"/sp/updatesp.do"_s).last().query;
    EXPECT_EQ(sent.queryItemValue(u"phaseid"_s), u"11"_s);
    EXPECT_EQ(sent.queryItemValue(u"groupid"_s), u"1"_s);
    EXPECT_EQ(storedGroups()[0].shortReplies(agentStore()->main())[0].text, longest);
    EXPECT_EQ(panel->tabelData()[1].phrase.text, longest);
    EXPECT_EQ(bar->tabelData()[1].phrase.text, longest); // the bar's panel reloaded with the group open

    // A 20-character group name is accepted.
    advance(2500);
    const QString name(20, u'组');
    ASSERT_TRUE(tapSwipeButton(panel, 0, u"编辑"_s));
    dialog().inputText->setPlainText(name);
    dialog().btnSure();
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"同步成功"_s); }, 15000));
    EXPECT_EQ(storedGroups()[0].name, name);
    EXPECT_EQ(platform().services.quickReplies().groups(kAgent)[0][u"groupName"_s].toString(), name);
}

TEST_F(QuickReplyScreenTest, TheGroupOfIdZeroStaysButItsPhrasesAreEditedOnTheServer) {
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        ShortReplyGroupDB fixed;
        fixed.name = u"系统分组"_s;
        fixed.groupID = 0;
        fixed.isFold = true;
        w.insert(fixed);
        ShortReplyDB phrase;
        phrase.text = u"系统短语"_s;
        phrase.phaseId = 901;
        phrase.ownerGroup = store::Ref<ShortReplyGroupDB>(fixed.id);
        w.insert(phrase);
    }));
    inputShortReplyView* bar = openPanel();
    bar->reloadShortsData(u"系统分组"_s);
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    inputShortReplyView* panel = screen->panel();
    panel->reloadShortsData(u"系统分组"_s);
    ASSERT_EQ(rowTexts(panel), (QStringList{u"[系统分组]"_s, u"系统短语"_s}));
    // The group row offers nothing; its phrase offers editing and deleting.
    EXPECT_FALSE(panel->shortTable->showEditActions({0, 0}));
    EXPECT_EQ(row(panel, 0)->cellDelegate, nullptr);
    EXPECT_NE(row(panel, 1)->cellDelegate, nullptr);

    const qsizetype sent = platform().services.received(u"/sp/updatesp.do"_s).size();
    ASSERT_TRUE(tapSwipeButton(panel, 1, u"编辑"_s));
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().inputText->toPlainText(), u"系统短语"_s);
    dialog().inputText->setFocus();
    dialog().inputText->selectAll();
    typeText(dialog().inputText, u"改过的短语"_s);
    click(dialog().btnSend);
    ASSERT_TRUE(
        waitUntil([&] { return platform().services.received(u"/sp/updatesp.do"_s).size() == sent + 1; }));
    const QUrlQuery query = platform().services.received(u"/sp/updatesp.do"_s).last().query;
    EXPECT_EQ(query.queryItemValue(u"phaseid"_s), u"901"_s);
    EXPECT_EQ(query.queryItemValue(u"groupid"_s), u"0"_s);
    EXPECT_TRUE(query.toString(QUrl::FullyDecoded).contains(u"改过的短语"_s));
    drain();
    advance(2500);
}

TEST_F(QuickReplyScreenTest, DeleteTheServerRefusesKeepsTheRow) {
    inputShortReplyView* bar = openPanel();
    ASSERT_TRUE(syncFrom(bar->btnSyc, bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    inputShortReplyView* panel = screen->panel();
    click(row(panel, 0));
    platform().services.setReply(u"/sp/deletesp.do"_s, R"({"code":"0","msg":"busy"})");

    ASSERT_TRUE(tapSwipeButton(panel, 1, u"删除"_s));
    QAbstractButton* sure = nullptr;
    ASSERT_TRUE(advanceUntil([&] { return (sure = findButton(u"确定"_s)) != nullptr; }));
    click(sure);
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"删除失败"_s); }, 15000));
    EXPECT_EQ(platform().services.received(u"/sp/deletesp.do"_s).size(), 1);
    EXPECT_EQ(agentStore()->main().count<ShortReplyDB>(), 4);
    drain();
    EXPECT_EQ(rowTexts(panel)[1], kFirstPhrase);

    // Accepted, the phrase leaves the server, the store and the list; this time from the row's context menu.
    platform().services.clearReplies();
    advance(2500);
    ShortCell* phrase = row(panel, 1);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, phrase->rect().center(),
                                phrase->mapToGlobal(phrase->rect().center()));
    QApplication::sendEvent(phrase, &menuEvent);
    auto* menu = phrase->findChild<QMenu*>(u"shortCellMenu"_s);
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles.append(action->text());
    }
    EXPECT_EQ(titles, (QStringList{u"编辑"_s, u"删除"_s}));
    menu->actions()[1]->trigger();
    menu->close();
    ASSERT_TRUE(advanceUntil([&] { return (sure = findButton(u"确定"_s)) != nullptr; }));
    click(sure);
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"删除成功"_s); }, 15000));
    drain();
    EXPECT_EQ(agentStore()->main().count<ShortReplyDB>(), 3);
    EXPECT_EQ(rowTexts(panel)[1], u"亲，今天下单今天发货哦#E-握手"_s);
}

TEST_F(QuickReplyScreenTest, GroupsAndPhrasesAddedComeBackFromAFreshSync) {
    inputShortReplyView* bar = openPanel();
    ASSERT_TRUE(syncFrom(bar->btnSyc, bar));
    EditShortRplyController* screen = openEditScreen(bar);
    ASSERT_TRUE(screen);
    click(screen->panel()->btnAddShort);
    AddShortController* add = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        add = qobject_cast<AddShortController*>(topScreen());
        return add && add->isVisible() && !add->navigationController()->isTransitioning();
    }));
    drain();
    EXPECT_EQ(add->btnGroup->text(), u"常用语"_s);
    EXPECT_FALSE(add->rightBarItem());

    // A name that exists is refused; one that differs in case only is not.
    click(add->btnAddGroup);
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(dialog().title->text(), u"添加分组"_s);
    dialog().inputText->setPlainText(u"售后"_s);
    dialog().btnSure();
    EXPECT_TRUE(dialog().isShown());
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"分组已存在"_s); }));
    dialog().inputText->setPlainText(u"   "_s);
    dialog().btnSure();
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"请输入分组名称"_s); }));
    dialog().inputText->setPlainText(u"VIP客户"_s);
    dialog().btnSure();
    EXPECT_FALSE(dialog().isShown());
    ASSERT_TRUE(waitUntil([&] { return add->btnGroup->text() == u"VIP客户"_s; }, 15000));
    EXPECT_EQ(storedGroups().size(), 3u);
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"添加成功"_s); }));

    typeText(add->textInput, u"欢迎再来#E-爱心"_s);
    ASSERT_TRUE(add->rightBarItem());
    advance(2500); // lets the toasts go
    EXPECT_FALSE(screenshot(u"quickreply_add_screen.png"_s).isEmpty());
    // The picker chooses among the groups.
    for (const auto& [index, name] : {std::pair{1, u"售后"_s}, std::pair{2, u"VIP客户"_s}}) {
        click(add->btnChooseGroup);
        ASSERT_TRUE(add->picker());
        add->picker()->list()->setCurrentRow(index);
        click(add->picker()->doneButton());
        EXPECT_EQ(add->btnGroup->text(), name);
        EXPECT_EQ(add->selectGroup(), index);
        advance(500);
    }
    // "保存" goes with the text.
    add->textInput->clear();
    EXPECT_FALSE(add->rightBarItem());
    // Over 700 characters nothing is sent.
    add->textInput->setPlainText(QString(701, u'好'));
    click(qobject_cast<QAbstractButton*>(add->rightBarItem()));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(u"快捷短语长度不能超过700字"_s); }));
    EXPECT_TRUE(platform().services.received(u"/sp/addsp.do"_s).isEmpty());
    add->textInput->setPlainText(u"欢迎再来#E-爱心"_s);
    click(qobject_cast<QAbstractButton*>(add->rightBarItem()));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(u"保存成功"_s); }, 15000))
        << shownHudTexts().toStdString();
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    EXPECT_EQ(rowTexts(screen->panel()).last(), u"欢迎再来#E-爱心"_s); // that group opens
    const auto groups = storedGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[2].defaultInsert.value_or(false));
    EXPECT_FALSE(groups[0].defaultInsert.value_or(false));

    // A fresh download brings back what was added.
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        w.removeWhere<ShortReplyDB>({});
        w.removeWhere<ShortReplyGroupDB>({});
    }));
    screen->panel()->actionSycShortReply();
    ASSERT_TRUE(waitUntil([&] { return !screen->panel()->isSyncing(); }, 15000));
    const auto synced = storedGroups();
    ASSERT_EQ(synced.size(), 3u);
    EXPECT_EQ(synced[2].name, u"VIP客户"_s);
    const auto phrases = synced[2].shortReplies(agentStore()->main());
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_EQ(phrases[0].text, u"欢迎再来#E-爱心"_s);
}

TEST_F(QuickReplyScreenTest, SyncNeverAnsweredFailsAfterTheTimeOutAndKeepsTheStore) {
    inputShortReplyView* panel = openPanel();
    ASSERT_TRUE(syncFrom(panel->btnSyc, panel));
    click(row(panel, 0));
    const QStringList before = rowTexts(panel);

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
    platform().services.setFault(HttpServices::Fault::NoAnswer);
    const qsizetype asked = platform().services.received(u"/sp/querysp.do"_s).size();

    click(panel->btnSync);
    ASSERT_TRUE(
        waitUntil([&] { return platform().services.received(u"/sp/querysp.do"_s).size() == asked + 1; }));
    EXPECT_TRUE(panel->isSyncing());
    EXPECT_FALSE(panel->btnSync->isEnabled());
    click(panel->btnSync); // a second tap starts nothing
    advance(29000);
    drain();
    EXPECT_TRUE(panel->isSyncing());
    EXPECT_TRUE(advanceUntil([] { return shownHudTexts().contains(u"下载失败"_s); }, 3000));
    EXPECT_FALSE(panel->isSyncing());
    EXPECT_TRUE(panel->btnSync->isEnabled());
    EXPECT_EQ(platform().services.received(u"/sp/querysp.do"_s).size(), asked + 1);
    EXPECT_EQ(rowTexts(panel), before);
    EXPECT_EQ(agentStore()->main().count<ShortReplyDB>(), 4);
    EXPECT_TRUE(storedGroups()[0].isFold.value_or(false));

    platform().services.clearFault();
    ASSERT_EQ(Endpoints::load(platform().endpointsFile), QString());
}

} // namespace
