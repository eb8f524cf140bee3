// The chat input bar as the agent meets it: the app signed in to the whole
// local platform, offscreen, the bar in a small screen that stands in for the
// chat screen with a customer as partner, real widgets and a real store file.
#include "ScreenFixture.h"

#include "ChatHost.h"
#include "DBModel/LastFace.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/UIViewExpand.h"
#include "Utility/FaceHelper.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewTag.h"
#include "view/InputBar.h"
#include "view/face/CDQWFaceView.h"
#include "view/face/FacePageControl.h"
#include "view/inputMoreDelegate.h"
#include "view/inputMoreView.h"
#include "view/inputShortReplyView.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class InputBarScreenTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // A phone's keyboard (a desktop keeps no room by default): the places checked here are those the
        // bar takes with room kept for it.
        UserDefaults::standardUserDefaults().setObject(u"KeyboardHeight"_s, 216);
    }
    void TearDown() override {
        UserDefaults::standardUserDefaults().removeObjectForKey(u"KeyboardHeight"_s);
        if (host) {
            host->navigationController()->popViewControllerAnimated(false);
            advance(500);
        }
        ScreenFixture::TearDown();
    }

    // Pushes the stand-in chat screen, with this test's customer as partner once it has written.
    ChatHost* open(bool withPartner = true) {
        if (withPartner) {
            customer.write(nextMid(), u"text"_s, CustomerSimulator::exampleContent(u"text"_s));
            const QString pin = LogicManager::getAppPin(customer.pin(), kCustomerApp);
            EXPECT_TRUE(
                waitUntil([&] { return agentStore()->main().findFirst(&UserDB::pin, pin).has_value(); }));
        }
        auto* made = new ChatHost(
            withPartner ? agentStore()->main().findFirst(
                              &UserDB::pin, LogicManager::getAppPin(customer.pin(), kCustomerApp))
                        : std::nullopt);
        topScreen()->navigationController()->pushViewController(made, false);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == made && made->isVisible(); }));
        host = made;
        return made;
    }

    static qint64 nextMid() {
        static qint64 mid = 880000;
        return ++mid;
    }

    // The chat messages this test's customer received from the agent, as their texts.
    QStringList sentTexts() const {
        QStringList texts;
        for (const QJsonObject& message : platform().messageServer.received(u"chat_message"_s)) {
            if (message.value("to").toObject().value("pin").toString() == customer.pin()) {
                texts << message.value("body").toObject().value("content").toString();
            }
        }
        return texts;
    }

    // Opens the face keyboard and waits for its first pages.
    static CDQWFaceView* openFaces(InputBar* bar) {
        click(bar->btnEmoji);
        advance(CDQWFaceView::kFirstPagesDelayMs);
        return bar->faceView;
    }

    static QAbstractButton* face(CDQWFaceView* faces, int page, int slot) {
        const QList<QWidget*> pages = faces->pages();
        if (page >= pages.size()) {
            return nullptr;
        }
        return CDQWFaceView::faceButtons(pages.at(page)).value(slot);
    }

    static float ownerHeight(ChatHost* h) { return static_cast<float>(h->height()); }

    QPointer<ChatHost> host;
};

TEST_F(InputBarScreenTest, TwoFacesAndTextSentWithReturnReachThePlatformAsOneMessage) {
    ChatHost* h = open();
    ASSERT_TRUE(h && h->partner);
    InputBar* bar = h->bar;
    const float owner = ownerHeight(h);
    EXPECT_EQ(bar->y(), owner - 44);

    // Typing: the field takes focus, which counts as the keyboard coming up.
    typeText(bar->textInput, u"你好"_s);
    EXPECT_EQ(bar->currentInputMode(), InputBarState::Keyboard);
    EXPECT_EQ(bar->y(), owner - (216 + 44));

    CDQWFaceView* faces = openFaces(bar);
    EXPECT_EQ(bar->currentInputMode(), InputBarState::Faces);
    EXPECT_FALSE(bar->textInput->hasFocus());
    EXPECT_TRUE(faces->isVisible());
    EXPECT_EQ(bar->y(), owner - 44 - 216);
    ASSERT_TRUE(face(faces, 0, 0) && face(faces, 0, 1));
    // The cursor in the middle of the text: faces still go to the end.
    QTextCursor middle = bar->textInput->textCursor();
    middle.setPosition(1);
    bar->textInput->setTextCursor(middle);
    click(face(faces, 0, 0));
    click(face(faces, 0, 1));
    const FaceHelper& helper = FaceHelper::sharedFaceHelper();
    const QString expected = u"你好"_s + helper.getSendFacename(0) + helper.getSendFacename(1);
    EXPECT_EQ(helper.getSendStrWithEmotionAttStr(*bar->textInput->document()), expected);
    EXPECT_FALSE(screenshot(u"inputbar_faces_text.png"_s).isEmpty());

    // Back into the field and Return: one message, the field empties, no line break inserted.
    click(bar->textInput);
    EXPECT_EQ(bar->currentInputMode(), InputBarState::Keyboard);
    EXPECT_FALSE(faces->isVisible());
    Person::keyInto(bar->textInput, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sentTexts().isEmpty(); }));
    EXPECT_EQ(sentTexts(), QStringList{expected});
    EXPECT_TRUE(bar->textInput->document()->isEmpty());
    EXPECT_EQ(bar->textInput->height(), 29);
    EXPECT_EQ(h->moves.last(), owner - 44 - 216);

    // An empty field sends nothing, by Return or by the face keyboard's send key.
    Person::keyInto(bar->textInput, Qt::Key_Return);
    click(openFaces(bar)->sendButton);
    drain();
    EXPECT_EQ(sentTexts().size(), 1);
}

TEST_F(InputBarScreenTest, BigFaceGoesOutAloneAtOnceAndLeavesTheText) {
    ChatHost* h = open();
    ASSERT_TRUE(h && h->partner);
    InputBar* bar = h->bar;
    typeText(bar->textInput, u"稍后"_s);
    CDQWFaceView* faces = openFaces(bar);
    click(faces->bigFaceButton);
    EXPECT_TRUE(faces->bigFaceButton->isChecked());
    EXPECT_FALSE(faces->allFaceButton->isChecked());
    // Seven pages: six of 8 faces and one of 4, with no delete key.
    const QList<QWidget*> pages = faces->pages();
    ASSERT_EQ(pages.size(), 7);
    for (int page = 0; page < 7; ++page) {
        EXPECT_EQ(CDQWFaceView::faceButtons(pages.at(page)).size(), page < 6 ? 8 : 4);
        EXPECT_FALSE(CDQWFaceView::deleteKey(pages.at(page)));
    }
    EXPECT_EQ(faces->pageController->numberOfPages(), 7);
    EXPECT_TRUE(faces->pageController->isVisible());
    EXPECT_FALSE(screenshot(u"inputbar_faces_big.png"_s).isEmpty());

    click(face(faces, 0, 2));
    ASSERT_TRUE(waitUntil([&] { return !sentTexts().isEmpty(); }));
    EXPECT_EQ(sentTexts(), QStringList{FaceHelper::sharedFaceHelper().getSendBigFaceName(2)});
    EXPECT_EQ(bar->textInput->toPlainText(), u"稍后"_s);
    // Big faces are not recorded as recent.
    const auto name = FaceHelper::sharedFaceHelper().bigImageNames().at(2);
    EXPECT_FALSE(agentStore()->main().findFirst(&LastFace::faceCode, name));
}

TEST_F(InputBarScreenTest, PickedFaceHeadsTheRecentTabAlsoAfterARestart) {
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    CDQWFaceView* faces = openFaces(h->bar);
    // Turns the face grid a page on or back, as the wheel over it does.
    const auto turnPage = [&](int notches) {
        QWidget* grid = faces->faceScrollView->viewport();
        Person::wheelOver(grid, grid->rect().center(), notches);
    };
    click(face(faces, 0, 6));
    advance(1000);
    turnPage(-1);
    click(face(faces, 1, 3)); // face 23
    advance(1000);
    turnPage(1);
    click(face(faces, 0, 6)); // again: one row, moved to the front
    const FaceHelper& helper = FaceHelper::sharedFaceHelper();
    EXPECT_EQ(agentStore()->main().count<LastFace>(store::key(&LastFace::faceCode) ==
                                                   helper.normalImageNames().at(6)),
              1);

    auto recentFaces = [](CDQWFaceView* view) {
        QList<int> tags;
        for (QWidget* page : view->pages()) {
            for (QAbstractButton* button : CDQWFaceView::faceButtons(page)) {
                tags << ViewTag::get(button);
            }
        }
        return tags;
    };
    click(faces->oftenFaceButton);
    ASSERT_GE(recentFaces(faces).size(), 2);
    EXPECT_EQ(recentFaces(faces).mid(0, 2), (QList<int>{6, 23}));
    EXPECT_EQ(faces->pages().size(), 1);
    EXPECT_FALSE(faces->pageController->isVisible()); // a single page has no dots
    EXPECT_FALSE(screenshot(u"inputbar_faces_recent.png"_s).isEmpty());

    // A recent face inserts as a classic one does.
    advance(1000);
    click(CDQWFaceView::faceButtons(faces->pages().at(0)).at(1));
    const QString six = helper.getSendFacename(6);
    const QString twentyThree = helper.getSendFacename(23);
    EXPECT_EQ(helper.getSendStrWithEmotionAttStr(*h->bar->textInput->document()),
              six + twentyThree + six + twentyThree);
    // The tab already selected is not rebuilt.
    QWidget* page = faces->pages().at(0);
    click(faces->oftenFaceButton);
    EXPECT_EQ(faces->pages().value(0), page);
    EXPECT_TRUE(faces->oftenFaceButton->isChecked());

    // Signed out and in again, with a new bar: the store brings them back in that order.
    host->navigationController()->popViewControllerAnimated(false);
    advance(500);
    ASSERT_EQ(signIn(), QString());
    ChatHost* again = open(false);
    ASSERT_TRUE(again);
    CDQWFaceView* fresh = openFaces(again->bar);
    click(fresh->oftenFaceButton);
    EXPECT_EQ(recentFaces(fresh).mid(0, 2), (QList<int>{23, 6}));
}

TEST_F(InputBarScreenTest, RecentTabShowsTheTwentyNewestAndKeepsEveryRow) {
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) { w.removeWhere<LastFace>({}); }));
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    CDQWFaceView* faces = openFaces(h->bar);

    // None used yet: an empty page area, without dots or delete key.
    click(faces->oftenFaceButton);
    EXPECT_TRUE(faces->pages().isEmpty());
    EXPECT_FALSE(faces->pageController->isVisible());

    // Three faces: one page, the delete key in the fourth slot.
    for (int index : {40, 41, 42}) {
        advance(1000);
        faces->updateLastFace(FaceHelper::sharedFaceHelper().getSendFacename(index), index);
    }
    click(faces->allFaceButton);
    click(faces->oftenFaceButton);
    ASSERT_EQ(faces->pages().size(), 1);
    const QList<QAbstractButton*> three = CDQWFaceView::faceButtons(faces->pages().at(0));
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(ViewTag::get(three.at(0)), 42);
    QAbstractButton* remove = CDQWFaceView::deleteKey(faces->pages().at(0));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->y(), three.at(0)->y());
    EXPECT_GT(remove->x(), three.at(2)->x());

    // Twenty-one different faces: the oldest leaves the page, its row stays.
    for (int index = 50; index < 68; ++index) {
        advance(1000);
        faces->updateLastFace(FaceHelper::sharedFaceHelper().getSendFacename(index), index);
    }
    click(faces->allFaceButton);
    click(faces->oftenFaceButton);
    ASSERT_EQ(faces->pages().size(), 1);
    const QList<QAbstractButton*> shown = CDQWFaceView::faceButtons(faces->pages().at(0));
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(ViewTag::get(shown.first()), 67);
    EXPECT_EQ(ViewTag::get(shown.last()), 41);
    EXPECT_EQ(agentStore()->main().count<LastFace>(), 21);
    // The delete key takes the slot after the last face: row 2, column 6.
    EXPECT_EQ(CDQWFaceView::deleteKey(faces->pages().at(0))->y(), 15 + 2 * 47);
}

TEST_F(InputBarScreenTest, ClassicPagesArriveAfterASecondWithDeleteKeysAndPageDots) {
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    click(h->bar->btnEmoji);
    CDQWFaceView* faces = h->bar->faceView;
    EXPECT_TRUE(faces->pages().isEmpty()); // the first second shows no faces
    advance(CDQWFaceView::kFirstPagesDelayMs);
    const QList<QWidget*> pages = faces->pages();
    ASSERT_EQ(pages.size(), 5);
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(CDQWFaceView::faceButtons(pages.at(page)).size(), 20);
    }
    // The fifth page: 12 faces and the delete key in the 13th slot (row 1, column 5).
    const QList<QAbstractButton*> last = CDQWFaceView::faceButtons(pages.at(4));
    ASSERT_EQ(last.size(), 12);
    QAbstractButton* remove = CDQWFaceView::deleteKey(pages.at(4));
    ASSERT_TRUE(remove);
    const double width = faces->width();
    const double gap = (width - 7 * 27) / 8;
    EXPECT_EQ(remove->x(), int(std::floor(gap) + 5 * (27 + gap)));
    EXPECT_EQ(remove->y(), 15 + 47);
    EXPECT_EQ(remove->size(), QSize(30, 30));
    EXPECT_EQ(ViewTag::get(last.at(11)), 91);
    EXPECT_EQ(faces->pageController->numberOfPages(), 5);

    // Paging: the dots follow the nearest page.
    EXPECT_EQ(CDQWFaceView::pageForOffset(1.5 * 375, 375), 2);
    EXPECT_EQ(CDQWFaceView::pageForOffset(1.49 * 375, 375), 1);
    faces->faceScrollView->horizontalScrollBar()->setValue(3 * faces->faceScrollView->viewport()->width());
    EXPECT_EQ(faces->pageController->currentPage(), 3);

    // The delete key removes one character backward; a face counts as one.
    typeText(h->bar->textInput, u"ab"_s);
    click(h->bar->btnEmoji);
    faces->faceScrollView->horizontalScrollBar()->setValue(0);
    click(face(faces, 0, 0));
    click(CDQWFaceView::deleteKey(faces->pages().at(0)));
    EXPECT_EQ(h->bar->textInput->toPlainText(), u"ab"_s);
    click(CDQWFaceView::deleteKey(faces->pages().at(0)));
    EXPECT_EQ(h->bar->textInput->toPlainText(), u"a"_s);
}

TEST_F(InputBarScreenTest, ModesPlaceTheBarForGrowthZeroAndThirtyOne) {
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    InputBar* bar = h->bar;
    const float owner = ownerHeight(h);
    for (const int growth : {0, 31}) {
        if (growth > 0) {
            // Four lines make the field its largest: 60, 31 above its base.
            typeText(bar->textInput, u"一"_s);
            for (int line = 0; line < 4; ++line) {
                bar->textInput->insertPlainText(u"\n行"_s);
            }
            ASSERT_EQ(bar->getDiffHeight(), 31);
            // Text taller than the field scrolls in it; the bar stops rising.
            EXPECT_EQ(h->moves.last(), owner - 44 - 216 - 31);
        }
        struct Case {
            QPushButton* button;
            InputBarState::Mode mode;
            float top;
            QString picture;
        };
        const Case cases[] = {
            {bar->btnEmoji, InputBarState::Faces, owner - 44 - 216 - growth, u"inputbar_mode2_g%1.png"_s},
            {bar->btnMore, InputBarState::More, owner - 44 - 216 - growth, u"inputbar_mode3_g%1.png"_s},
            {bar->btnShort, InputBarState::QuickReplies, 192, u"inputbar_mode4_g%1.png"_s},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " growth " << growth);
            click(c.button);
            EXPECT_EQ(bar->currentInputMode(), c.mode);
            EXPECT_EQ(h->moves.last(), c.top);
            EXPECT_EQ(bar->y(), int(c.top));
            EXPECT_EQ(bar->getDiffHeight(), growth);
            QWidget* panel = c.mode == InputBarState::Faces  ? static_cast<QWidget*>(bar->faceView)
                             : c.mode == InputBarState::More ? static_cast<QWidget*>(bar->moreView)
                                                             : bar->shortReplyView;
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->y(), 44 + growth);
            if (c.mode == InputBarState::QuickReplies) {
                EXPECT_EQ(panel->height(), int(owner - 192 - (44 + growth)));
                // The panel reaches the owner's bottom, inside the bar.
                EXPECT_EQ(bar->y() + panel->y() + panel->height(), int(owner));
                EXPECT_GE(bar->height(), panel->y() + panel->height());
            }
            advance(1000);
            EXPECT_FALSE(screenshot(c.picture.arg(growth)).isEmpty());
            // The same button again brings the keyboard back.
            click(c.button);
            EXPECT_EQ(bar->currentInputMode(), InputBarState::Keyboard);
            EXPECT_EQ(h->moves.last(), owner - (216 + 44 + growth));
            EXPECT_FALSE(panel->isVisible());
        }
        if (growth == 0) {
            EXPECT_FALSE(screenshot(u"inputbar_mode1_g0.png"_s).isEmpty());
        }
        bar->restState();
        EXPECT_EQ(bar->currentInputMode(), InputBarState::None);
        EXPECT_EQ(h->moves.last(), owner - 44);
        EXPECT_EQ(bar->getDiffHeight(), 0);
        if (growth == 0) {
            EXPECT_FALSE(screenshot(u"inputbar_mode0.png"_s).isEmpty());
        }
    }
}

TEST_F(InputBarScreenTest, KeyboardHeightComesFromTheSettingsAndFollowsOnlyWhileMonitored) {
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    InputBar* bar = h->bar;
    const float owner = ownerHeight(h);
    UserDefaults::standardUserDefaults().setObject(u"KeyboardHeight"_s, 300);
    click(bar->textInput);
    EXPECT_EQ(bar->currentInputMode(), InputBarState::Keyboard);
    EXPECT_EQ(h->moves.last(), owner - (300 + 44));
    EXPECT_EQ(bar->keyBoardHeight(), 300);
    bar->restState();
    // Down again: the default height until the keyboard reports again.
    EXPECT_EQ(bar->keyBoardHeight(), 216);
    UserDefaults::standardUserDefaults().removeObjectForKey(u"KeyboardHeight"_s);

    // Not following: focus moves nothing.
    bar->removeKeyboardMonitor();
    const int moves = int(h->moves.size());
    click(bar->textInput);
    EXPECT_EQ(bar->currentInputMode(), InputBarState::None);
    EXPECT_EQ(int(h->moves.size()), moves);
    bar->addKeyboardMonitor();
    bar->addKeyboardMonitor(); // twice is once
    bar->restState();
    click(bar->textInput);
    EXPECT_EQ(bar->currentInputMode(), InputBarState::Keyboard);
}

TEST_F(InputBarScreenTest, WithoutPartnerNothingIsSentAndTheFieldStillEmpties) {
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    QList<float> completed;
    h->bar->setAnimateCompleteBlock([&](float top) { completed << top; });
    const int before = int(platform().messageServer.received(u"chat_message"_s).size());
    typeText(h->bar->textInput, u"没人"_s);
    CDQWFaceView* faces = openFaces(h->bar);
    click(faces->bigFaceButton);
    click(face(faces, 0, 0));
    click(faces->sendButton);
    drain();
    EXPECT_TRUE(h->bar->textInput->document()->isEmpty());
    EXPECT_EQ(int(platform().messageServer.received(u"chat_message"_s).size()), before);
    // The text reset reports its end a quarter second later, with the face keyboard's top edge.
    EXPECT_TRUE(completed.isEmpty());
    advance(250);
    EXPECT_EQ(completed, QList<float>{float(h->height()) - 44 - 216});
    h->bar->setAnimateCompleteBlock({});
}

TEST_F(InputBarScreenTest, QuickReplyIsAppendedAfterTheTapAndShowsTheSendButton) {
    ChatHost* h = open();
    ASSERT_TRUE(h && h->partner);
    InputBar* bar = h->bar;
    typeText(bar->textInput, u"您好，"_s);
    click(bar->btnShort);
    const FaceHelper& helper = FaceHelper::sharedFaceHelper();
    const QString phrase = u"欢迎光临"_s + helper.getSendFacename(30);
    bar->selectShortReply(phrase);
    EXPECT_EQ(bar->textInput->toPlainText(), u"您好，"_s); // not before the current event is over
    drain();
    EXPECT_EQ(helper.getSendStrWithEmotionAttStr(*bar->textInput->document()), u"您好，"_s + phrase);
    EXPECT_TRUE(bar->btnSend->isVisible());
    EXPECT_FALSE(bar->btnMore->isVisible());
    EXPECT_EQ(h->moves.last(), 192 - bar->getDiffHeight());
    EXPECT_FALSE(screenshot(u"inputbar_quickreply_inserted.png"_s).isEmpty());

    // restState keeps the text and trades the send button for the more button.
    bar->restState();
    EXPECT_EQ(helper.getSendStrWithEmotionAttStr(*bar->textInput->document()), u"您好，"_s + phrase);
    EXPECT_FALSE(bar->btnSend->isVisible());
    EXPECT_TRUE(bar->btnMore->isVisible());

    // The send button sends it.
    bar->selectShortReply(u"再见"_s);
    drain();
    click(bar->btnSend);
    ASSERT_TRUE(waitUntil([&] { return !sentTexts().isEmpty(); }));
    EXPECT_EQ(sentTexts(), QStringList{u"您好，"_s + phrase + u"再见"_s});
}

TEST_F(InputBarScreenTest, PhraseTappedInTheQuickReplyPanelIsAppendedToTheText) {
    ChatHost* h = open();
    ASSERT_TRUE(h && h->partner);
    InputBar* bar = h->bar;
    typeText(bar->textInput, u"亲，"_s);
    click(bar->btnShort);
    inputShortReplyView* panel = bar->shortReplyView;
    ASSERT_TRUE(panel->isVisible());
    if (panel->tabelData().empty()) {
        ASSERT_TRUE(panel->btnSyc->isVisible());
        click(panel->btnSyc);
    }
    ASSERT_TRUE(waitUntil([&] { return !panel->tabelData().empty(); }, 15000));
    ASSERT_TRUE(panel->tabelData().front().isGroup);
    click(panel->shortTable->cellForRowAtIndexPath({0, 0}));
    ASSERT_GE(panel->tabelData().size(), 2u);
    ASSERT_FALSE(panel->tabelData().at(1).isGroup);
    const QString phrase = panel->tabelData().at(1).phrase.text.value_or(QString());
    ASSERT_FALSE(phrase.isEmpty());
    QWidget* phraseRow = panel->shortTable->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(phraseRow);
    click(phraseRow);
    drain();
    EXPECT_EQ(FaceHelper::sharedFaceHelper().getSendStrWithEmotionAttStr(*bar->textInput->document()),
              u"亲，"_s + phrase);
    // The phrase row's ground as it shows, at its right end where no text is.
    const auto rowColour = [&] {
        QWidget* row = panel->shortTable->cellForRowAtIndexPath({0, 1});
        const QPoint spot = row->mapTo(window(), QPoint(row->width() - 4, row->height() / 2));
        const QPixmap shot = window()->grab();
        return shot.toImage().pixelColor(spot * shot.devicePixelRatio());
    };
    EXPECT_EQ(rowColour(), inputShortReplyView::kTapColor) << "the tapped phrase is highlighted";
    EXPECT_TRUE(bar->btnSend->isVisible());
    EXPECT_EQ(bar->currentInputMode(), InputBarState::QuickReplies);
    EXPECT_FALSE(screenshot(u"inputbar_mode4_phrase.png"_s).isEmpty());

    // Sent from the panel: the field empties, "发送" goes and the more button is back in its place,
    // while the panel stays open for the next phrase.
    Person person(window());
    ASSERT_TRUE(person.tap(u"发送"_s));
    ASSERT_TRUE(waitUntil([&] { return !sentTexts().isEmpty(); }));
    EXPECT_EQ(sentTexts(), QStringList{u"亲，"_s + phrase});
    drain();
    EXPECT_TRUE(bar->textInput->document()->isEmpty());
    EXPECT_EQ(person.see(u"发送"_s, bar), nullptr);
    EXPECT_EQ(person.widgetAt(person.placeOf(bar->btnMore)), bar->btnMore);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(bar->currentInputMode(), InputBarState::QuickReplies);
    // The phrase went out with the text: its row is no longer marked.
    EXPECT_EQ(rowColour(), QColor(Qt::white)) << "the sent phrase stays highlighted";
    EXPECT_FALSE(screenshot(u"inputbar_mode4_phrase_sent.png"_s).isEmpty());
}

class RecordingMoreDelegate : public inputMoreDelegate {
public:
    void tapPic() override { taps << u"pic"_s; }
    void tapCamera() override { taps << u"camera"_s; }
    void tapComment() override { taps << u"comment"_s; }
    void tapVisit() override { taps << u"visit"_s; }
    void tapOrder() override { taps << u"order"_s; }
    void tapGoods() override { taps << u"goods"_s; }
    void tapTranslate() override { taps << u"translate"_s; }
    QStringList taps;
};

TEST_F(InputBarScreenTest, MorePanelSpreadsItsItemsAndForwardsEveryTap) {
    ChatHost* h = open(false);
    ASSERT_TRUE(h);
    inputMoreView* more = h->bar->moreView;
    // Laid out for 320 points, spread over 375: x 80 goes to 93.75, x 0 stays.
    EXPECT_EQ(more->width(), 375);
    EXPECT_EQ(more->picView->x(), 0);
    EXPECT_EQ(more->cameraView->x(), qRound(80 * 375 / 320.0));
    EXPECT_EQ(more->visitView->x(), qRound(240 * 375 / 320.0));
    EXPECT_EQ(more->goodsView->x(), qRound(160 * 375 / 320.0));
    EXPECT_EQ(more->cameraView->width(), 80); // the width stays

    click(h->bar->btnMore);
    ASSERT_TRUE(more->isVisible());
    // The bar shows only the panel's top under the chat screen's bar; the whole panel as drawn:
    const QString shot = screenshot(u"inputbar_more.png"_s);
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_TRUE(more->grab().save(QFileInfo(shot).dir().filePath(u"inputbar_more_panel.png"_s)));
    // The bar hides orders and goods in every chat; shown here, every item's forwarding is checked.
    more->orderView->show();
    more->goodsView->show();
    RecordingMoreDelegate recorder;
    more->setDelegate(&recorder);
    for (QWidget* item : {more->picView, more->cameraView, more->commentView, more->visitView,
                          more->translateView, more->orderView, more->goodsView}) {
        click(inputMoreView::buttonOf(item));
    }
    EXPECT_EQ(recorder.taps, (QStringList{u"pic"_s, u"camera"_s, u"comment"_s, u"visit"_s, u"translate"_s,
                                          u"order"_s, u"goods"_s}));
    // Without a delegate a tap does nothing; the bar's own transfer reaches its chat screen.
    more->setDelegate(nullptr);
    click(inputMoreView::buttonOf(more->goodsView));
    more->setDelegate(h->bar);
    click(inputMoreView::buttonOf(more->translateView));
    EXPECT_EQ(h->transfers, 1);
}

} // namespace
