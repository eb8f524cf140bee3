// The chat part of an agent's day, worked the way a person does it at the
// window: found by what shows, clicked through the window, typed; checked
// against what the screen shows and what the platform got.
#include "WalkFixture.h"

#include "DemoTransfer.h"
#include "ExternalLib/ZPImagePIcker/ZPAssetCell.h"
#include "HttpServices.h"
#include "MessageServer.h"
#include "SimulatorMedia.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "view/InputBar.h"
#include "view/MessageTableView.h"
#include "view/ShortCell.h"
#include "view/face/CDQWFaceView.h"
#include "view/inputMoreView.h"
#include "view/inputShortReplyView.h"
#include "viewController/Chat/ChatBaseCellTableViewCell.h"
#include "viewController/Chat/ChatViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace walk {
namespace {

using namespace Qt::StringLiterals;

// The camera a desktop without one cannot offer: it hands over the photo it holds.
class HeldPhotoCamera : public Camera {
public:
    bool isAvailable() const override { return true; }
    // Hands over one frame before start() returns, so the viewfinder has its picture at once and
    // no thread or timer is involved.
    void start(std::function<void(const QImage&)> frame) override { frame(photo); }
    void stop() override {}
    // The shot is delivered through the event loop, after capture() has returned, so the caller
    // has to let events run before it sees the result. The image is copied into the lambda, so a
    // later change to photo does not alter a shot already taken.
    void capture(std::function<void(const QImage&)> done) override {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, shot = photo] { done(shot); }, Qt::QueuedConnection);
    }
    // Serves as both the viewfinder's frame and the shot; it has to be filled before the camera is
    // started.
    QImage photo;
};

// Each test opens its own conversation with openCustomerChat() and then works through the tap
// helpers, which return an assertion result so that the failing step is named. What happened is
// checked twice where possible: with inChat() on the screen, and with platformGets(), sentOfType()
// or serverGot() on the platform's side.
class ChatWalkTest : public WalkFixture {
protected:
    // GoogleTest calls this even when an ASSERT has ended the test early, so the camera, the demo
    // presence and the photo root do not carry over into the next test. The fixture's own clean-up
    // comes last.
    void TearDown() override {
        Camera::install(nullptr);
        DemoTransfer::reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
        WalkFixture::TearDown();
    }

    // A chat with this test's customer, opened from the conversation list.
    ChatViewController* openCustomerChat(const QString& text) {
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. Callers check the returned chat instead.
        EXPECT_TRUE(customerWrites(text));
        return openChatShowing(text);
    }
    // The customer sends a message of that kind (text, face, voice, goods, order...).
    void customerSends(const QString& kind, const QString& text = QString()) {
        const auto [type, content] = customer.body(kind, text);
        customer.write(nextMid_++, type, content);
    }
    // What shows the part inside the open chat's list; nullptr when nothing does.
    QWidget* inChat(const QString& part) {
        ChatViewController* chat = shownChat();
        // The search is limited to the message list, so the same words in the input field or in a
        // dialog do not count.
        return chat ? person().seeContaining(part, chat->tableView()) : nullptr;
    }
    // The platform gets a chat message of that type holding the part, within a while.
    bool platformGets(const QString& type, const QString& part = QString()) {
        return waitUntil([&] { return platformGot(type, part); }, 15000);
    }
    // The condition comes true while both the platform's replies (in real time) and the app's timers (on
    // the test's clock) run: the clock moves a step at a time, with the replies waited for in between.
    bool eventually(const std::function<bool()>& condition, qint64 clockMs = 15000) {
        // With the default limit the rounds run for moved = 0, 50, ... 15000, which is 301 rounds.
        // The test's clock moves 15050 ms in total, while the real waiting is about 6 seconds at
        // most, 20 ms a round.
        for (qint64 moved = 0; moved <= clockMs; moved += 50) {
            // The condition is tried before the clock moves, so one that already holds costs no
            // clock time and sets off no timers.
            if (waitUntil(condition, 20)) {
                return true;
            }
            advance(50);
        }
        // The last round moved the clock once more after its check, so the condition gets a final
        // look.
        return condition();
    }
    int sentOfType(const QString& type) const {
        int n = 0;
        for (const auto& [sent, content] : sentToCustomer()) {
            n += sent == type;
        }
        return n;
    }
    // The requests of that message type the platform got for this test's customer.
    QList<QJsonObject> serverGot(const QString& type) const {
        // A request counts when the customer's pin stands somewhere in its JSON text, whichever
        // field holds it. Requests about other customers are left out, so the counts stay usable
        // on a shared message server.
        QList<QJsonObject> found;
        for (const QJsonObject& message : platform().messageServer.received(type)) {
            if (QString::fromUtf8(QJsonDocument(message).toJson()).contains(customer.pin())) {
                found << message;
            }
        }
        return found;
    }
    // The item of the more panel, opened from the toolbar's more button.
    ::testing::AssertionResult tapMoreItem(const QString& title) {
        // The panel stays open after a picture or a photo was sent.
        if (QWidget* item = moreItem(title); item && person().unreachable({item}).isEmpty()) {
            // The item is tapped directly when it can already be reached, without touching the
            // more button, which would act on a panel that is already open.
            return tapAndSettle(item, title);
        }
        // A failed tap is returned as it is, so the caller's message names the more button and not
        // the item that could not be found afterwards.
        if (auto opened = tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s);
            !opened) {
            return opened;
        }
        // The item is looked up again here, because before the panel opened there was nothing
        // usable to find.
        return tapAndSettle(moreItem(title), title);
    }
    // The button of the more panel's item: the picture above its title.
    QWidget* moreItem(const QString& title) {
        // Pairs the title a person reads with the name of the picture above it, because the
        // clickable part is the picture. A new item in the panel needs an entry here before
        // moreItem() can find it.
        static const QHash<QString, QString> icons{{u"图片"_s, u"more_pic"_s},
                                                   {u"拍照"_s, u"more_camera"_s},
                                                   {u"备注"_s, u"more_comment"_s},
                                                   {u"邀评"_s, u"more_visit"_s},
                                                   {u"转接"_s, u"more_translate"_s}};
        // Each lookup below depends on the panel, so without an open chat the function ends with
        // nullptr and not with a crash.
        inputMoreView* panel = shownChat() ? shownChat()->inputBar()->moreView : nullptr;
        QWidget* label = panel ? person().see(title, panel) : nullptr;
        QWidget* button = panel ? person().seePicture(icons.value(title), panel) : nullptr;
        // The picture belongs to the item that shows the title.
        return label && button && label->parentWidget() == button->parentWidget() ? button : nullptr;
    }
    // The item of the chat's plugin menu, opened from the plugin button above the input bar.
    ::testing::AssertionResult tapPluginItem(const QString& title) {
        // Opens the menu first and gives up with that tap's own message if the button cannot be
        // used.
        if (auto opened = tapAndSettle(person().seePicture(u"pluginTalk"_s), u"the plugin button"_s);
            !opened) {
            return opened;
        }
        picture(u"chat_plugin_menu"_s);
        return tapAndSettle(person().see(title), title);
    }
    // The reason, remark or invitation dialog: a tap into its text area, what it held replaced by the text,
    // then confirmed.
    ::testing::AssertionResult writeInDialog(const QString& title, const QString& text) {
        // Checked first so that a missing dialog is reported by its title, before the text area is
        // searched for.
        if (!person().see(title)) {
            return ::testing::AssertionFailure() << "no dialog \"" << title.toStdString() << "\" shows";
        }
        QWidget* area = nullptr;
        // The window may hold several text areas. Only visible ones that a person could reach are
        // considered, and if more than one qualifies the last one found is used.
        for (QPlainTextEdit* edit : window()->findChildren<QPlainTextEdit*>()) {
            if (edit->isVisible() && person().unreachable({edit}).isEmpty()) {
                area = edit;
            }
        }
        if (auto tapped = tapAndSettle(area, u"the dialog's text area"_s); !tapped) {
            return tapped;
        }
        // The dialogs may open with a text already in place. Selecting and deleting it makes the
        // typed text the whole content.
        person().press(Qt::Key_A, Qt::ControlModifier);
        person().press(Qt::Key_Backspace);
        person().type(text);
        return tapAndSettle(u"确认"_s);
    }

    // Ids for customerSends(), counted up from 200000. The order test numbers its own buyer's
    // messages from 300000, so the two ranges stay apart.
    qint64 nextMid_ = 200000;
};

// ---- Open a conversation and write ----

TEST_F(ChatWalkTest, OpensAConversationFromTheListAndSendsTypedTextWithReturn) {
    ChatViewController* chat = openCustomerChat(u"这个保温杯能装热水吗"_s);
    ASSERT_TRUE(chat);
    InputBar* bar = chat->inputBar();
    EXPECT_TRUE(canUse({inChat(u"这个保温杯能装热水吗"_s), chat->textInput(),
                        person().seePicture(u"inputBar_emoji"_s), person().seePicture(u"inputBar_short"_s),
                        person().seePicture(u"inputBar_more"_s)},
                       u"chat_opened"_s));

    ASSERT_TRUE(tapAndSettle(chat->textInput(), u"the text field"_s));
    person().type(u"可以的，保温十二小时"_s);
    // Checked before Return is pressed: a typing problem shows up here and is not mistaken for a
    // sending problem.
    EXPECT_EQ(chat->textInput()->toPlainText(), u"可以的，保温十二小时"_s);
    person().press(Qt::Key_Return);
    drain();
    EXPECT_TRUE(platformGets(u"text"_s, u"可以的，保温十二小时"_s));
    EXPECT_TRUE(chat->textInput()->toPlainText().isEmpty());
    // The message has to appear in the list as well. The wait comes before the next check because
    // that check needs the label to exist.
    ASSERT_TRUE(waitUntil([&] { return inChat(u"可以的，保温十二小时"_s) != nullptr; }));
    EXPECT_TRUE(
        canUse({inChat(u"可以的，保温十二小时"_s), chat->textInput(), static_cast<QWidget*>(bar->btnMore)},
               u"chat_text_sent"_s));
    // An empty field sends nothing.
    const int before = sentOfType(u"text"_s);
    // The field was just shown to be empty, so this Return has nothing to send.
    person().press(Qt::Key_Return);
    drain();
    // Proving that nothing was sent takes some time: a message sent by mistake gets the chance to
    // arrive before the counts are compared.
    settle(300);
    EXPECT_EQ(sentOfType(u"text"_s), before);
}

TEST_F(ChatWalkTest, SendsAFaceFromTheFaceKeyboardThenABigFaceAndTheMoreButtonStillWorks) {
    ChatViewController* chat = openCustomerChat(u"发个表情看看"_s);
    ASSERT_TRUE(chat);
    CDQWFaceView* faces = chat->inputBar()->faceView;
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_emoji"_s), u"the faces button"_s));
    // The classic faces come a moment after the keyboard shows.
    settle(CDQWFaceView::kFirstPagesDelayMs + 200);
    // The face is found by its picture name, and only inside the face keyboard, so the same face
    // elsewhere in the window cannot be hit.
    QWidget* smile = person().seePicture(u"s01.png"_s, faces);
    ASSERT_TRUE(smile) << "the first classic face does not show";
    EXPECT_TRUE(canUse({smile, person().see(u"最近"_s, faces), person().see(u"经典"_s, faces),
                        person().see(u"特色"_s, faces), person().see(u"发送"_s, faces)},
                       u"chat_face_keyboard"_s));
    ASSERT_TRUE(tapAndSettle(smile, u"the first face"_s));
    ASSERT_TRUE(tapAndSettle(person().see(u"发送"_s, faces), u"the face keyboard's 发送"_s));
    // #E- is the beginning shared by the face codes, as the big face's #E-b01 below shows. It
    // proves that the face went out as its code inside a text message.
    EXPECT_TRUE(platformGets(u"text"_s, u"#E-"_s));
    EXPECT_TRUE(chat->textInput()->toPlainText().isEmpty());

    // A big face goes at once, as a message of its own.
    ASSERT_TRUE(tapAndSettle(person().see(u"特色"_s, faces), u"特色"_s));
    // No clock step is needed here: the tap on 特色 has already settled when the big faces are
    // looked up.
    QWidget* big = person().seePicture(u"b01.gif"_s, faces);
    ASSERT_TRUE(big) << "the first big face does not show";
    EXPECT_TRUE(canUse({big}, u"chat_big_faces"_s));
    ASSERT_TRUE(tapAndSettle(big, u"the first big face"_s));
    EXPECT_TRUE(waitUntil(
        [&] {
            // The whole content is compared, not a part of it, because a big face has to be a
            // message of its own with nothing else in it.
            for (const auto& [type, content] : sentToCustomer()) {
                if (type == u"text"_s && content == u"#E-b01"_s) {
                    return true;
                }
            }
            return false;
        },
        15000));
    drain();
    settle();
    picture(u"chat_big_face_sent"_s);

    // The more button is where it was and opens its panel.
    QWidget* more = person().seePicture(u"inputBar_more"_s);
    EXPECT_TRUE(canUse({more}, u"chat_more_after_big_face"_s));
    ASSERT_TRUE(tapAndSettle(more, u"the more button"_s));
    // The first and the last item of the panel stand for the whole row being in place.
    EXPECT_TRUE(canUse({moreItem(u"图片"_s), moreItem(u"转接"_s)}, u"chat_more_panel_after_big_face"_s));
}

TEST_F(ChatWalkTest, SendsAQuickReplyPhraseAndPicturesPickedFromTheAlbum) {
    ChatViewController* chat = openCustomerChat(u"能发几张照片吗"_s);
    ASSERT_TRUE(chat);
    inputShortReplyView* panel = chat->inputBar()->shortReplyView;
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_short"_s), u"the quick-reply button"_s));
    // Synchronising is offered in some states of the panel and not in others, so the button is
    // tapped only when it shows.
    if (QWidget* sync = person().see(u"开始同步"_s, panel)) {
        ASSERT_TRUE(tapAndSettle(sync, u"开始同步"_s));
    }
    // The demo shop's phrase, in its group.
    ASSERT_TRUE(waitUntil([&] { return person().see(u"售后"_s, panel) != nullptr; }, 15000))
        << "the quick-reply groups do not show";
    // The group is tapped only while its phrase is hidden; a tap on a group that is already open
    // could fold it again.
    if (!person().see(u"请提供一下您的订单号"_s, panel)) {
        ASSERT_TRUE(tapAndSettle(person().see(u"售后"_s, panel), u"the group 售后"_s));
    }
    QWidget* phrase = person().see(u"请提供一下您的订单号"_s, panel);
    EXPECT_TRUE(canUse({phrase}, u"chat_quick_reply_panel"_s));
    ASSERT_TRUE(tapAndSettle(phrase, u"the phrase"_s));
    // Picking a phrase only fills the text field. Nothing is sent until the send button is
    // pressed, which leaves the agent free to edit it.
    EXPECT_EQ(chat->textInput()->toPlainText(), u"请提供一下您的订单号"_s);
    // Searched for in the toolbar alone, because the face keyboard has a 发送 of its own.
    ASSERT_TRUE(tapAndSettle(person().see(u"发送"_s, chat->inputBar()->toolbar), u"发送"_s));
    EXPECT_TRUE(platformGets(u"text"_s, u"请提供一下您的订单号"_s));
    // The send button keeps the more button's place until the bar is reset: a tap into the text field.
    ASSERT_TRUE(tapAndSettle(chat->textInput(), u"the text field"_s));

    // Two photos of an album, picked and sent together.
    QTemporaryDir photos;
    ASSERT_TRUE(QDir(photos.path()).mkpath(u"店铺实物"_s));
    // Three photos are made and two picked, so the test would notice if the picker sent the whole
    // album. Different colours make them distinguishable in the saved pictures.
    for (const auto& [name, color] :
         {std::pair{u"a.jpg"_s, QColor(200, 60, 60)}, std::pair{u"b.jpg"_s, QColor(60, 160, 60)},
          std::pair{u"c.jpg"_s, QColor(60, 60, 200)}}) {
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(color);
        ASSERT_TRUE(photo.save(photos.path() + u"/店铺实物/"_s + name));
    }
    // Set before the picker opens so that it lists this folder. TearDown() removes the key again,
    // also when the test stops early.
    UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, photos.path());
    ASSERT_TRUE(tapMoreItem(u"图片"_s));
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"店铺实物"_s) != nullptr; }))
        << "the album does not show";
    picture(u"chat_picker_albums"_s);
    ASSERT_TRUE(tapAndSettle(person().see(u"店铺实物"_s), u"the album"_s));
    // Declared outside the wait so that the list from the successful round is still there for the
    // taps below.
    QList<ZPAssetView*> shown;
    ASSERT_TRUE(advanceUntil([&] {
        // The condition runs many times; without clearing, the photos of earlier rounds would be
        // counted again and the size could jump past three.
        shown.clear();
        for (ZPAssetView* view : window()->findChildren<ZPAssetView*>()) {
            if (view->isVisible() && person().unreachable({view}).isEmpty()) {
                shown << view;
            }
        }
        return shown.size() == 3;
    })) << shown.size()
        << " photos show";
    // The first and the third are picked, with one left out between them, so the selection is not
    // simply a run of neighbours.
    ASSERT_TRUE(tapAndSettle(shown[0], u"the first photo"_s));
    ASSERT_TRUE(tapAndSettle(shown[2], u"the third photo"_s));
    QWidget* send = person().see(u"发送(2)"_s);
    EXPECT_TRUE(canUse({send, person().see(u"预览"_s)}, u"chat_picker_two_picked"_s));
    // Taken before sending so that the check below looks at the increase and not at the total.
    const int images = sentOfType(u"image"_s);
    ASSERT_TRUE(tapAndSettle(send, u"发送(2)"_s));
    // Sending pictures needs the platform's replies as well as the app's own timers, so neither a
    // plain wait nor a plain clock step is enough here.
    EXPECT_TRUE(eventually([&] { return sentOfType(u"image"_s) == images + 2; }))
        << sentOfType(u"image"_s) - images << " pictures reached the platform";
    // The picker has to close and give the chat back before its controls are checked.
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }));
    drain();
    settle();
    // The more panel stays open under the pictures sent.
    EXPECT_TRUE(canUse({chat->textInput(), moreItem(u"图片"_s)}, u"chat_pictures_sent"_s));
}

// ---- The more panel ----

TEST_F(ChatWalkTest, TakesAPhotoWritesARemarkAndInvitesAnEvaluationFromTheMorePanel) {
    ChatViewController* chat = openCustomerChat(u"我要评价一下"_s);
    ASSERT_TRUE(chat);
    inputMoreView* panel = chat->inputBar()->moreView;
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s));
    QList<QWidget*> items;
    for (const QString& title : {u"图片"_s, u"拍照"_s, u"备注"_s, u"邀评"_s, u"转接"_s}) {
        QWidget* item = moreItem(title);
        EXPECT_TRUE(item) << title.toStdString();
        // Both the button and its title are collected, two widgets for each of the five items, so
        // canUse() also notices a caption that is covered or outside the window.
        items << item << person().see(title, panel);
    }
    EXPECT_TRUE(canUse(items, u"chat_more_panel"_s));

    // 拍照: the viewfinder, the shot, its preview, sent.
    HeldPhotoCamera camera;
    camera.photo = QImage(300, 400, QImage::Format_RGB32);
    camera.photo.fill(QColor(240, 200, 40));
    // Must be in place before 拍照 is tapped, since the camera screen asks the installed camera. The
    // object lives on this test's stack, so it has to outlast the shooting and the preview.
    Camera::install(&camera);
    const int images = sentOfType(u"image"_s);
    ASSERT_TRUE(tapAndSettle(moreItem(u"拍照"_s), u"拍照"_s));
    EXPECT_TRUE(canUse({person().see(u"拍照"_s), person().see(u"取消"_s)}, u"chat_camera"_s));
    // The same word now means something else: the item in the panel opened the camera screen, and
    // here 拍照 is that screen's own shutter button.
    ASSERT_TRUE(tapAndSettle(u"拍照"_s));
    // 原图 appears on the preview and is used to recognise it. The shot comes through the event
    // loop, so the preview cannot be expected immediately after the tap.
    ASSERT_TRUE(eventually([&] { return person().seeContaining(u"原图"_s) != nullptr; }))
        << "the photo's preview does not show";
    drain();
    settle();
    QWidget* send = person().see(u"发送"_s);
    EXPECT_TRUE(canUse({send, person().seeContaining(u"原图"_s)}, u"chat_camera_preview"_s));
    ASSERT_TRUE(tapAndSettle(send, u"发送"_s));
    // Exactly one more image than before the camera was opened: one shot gives one message.
    EXPECT_TRUE(eventually([&] { return sentOfType(u"image"_s) == images + 1; }));
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }));

    // 备注: the remark dialog, saved on the platform.
    ASSERT_TRUE(tapMoreItem(u"备注"_s));
    // The dialog does not have to be there right after the tap, so its confirm button is waited
    // for before anything is typed.
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"确认"_s) != nullptr; }, 15000));
    EXPECT_TRUE(canUse({person().see(u"备注"_s), person().see(u"确认"_s), person().see(u"取消"_s)},
                       u"chat_remark_dialog"_s));
    const QString remark = u"要发顺丰，周末不在家"_s;
    ASSERT_TRUE(writeInDialog(u"备注"_s, remark));
    EXPECT_TRUE(advanceUntil([&] { return shownHudTexts().contains(u"备注成功"_s); }, 15000, 50))
        << shownHudTexts().toStdString();
    bool saved = false;
    for (const HttpServices::Received& request : platform().services.received()) {
        // The remark is accepted in either place a request can carry it: the data item of the
        // query, or the body. The query value is fully decoded first, because Chinese text is
        // percent-encoded in a URL and would not equal the remark otherwise.
        saved = saved || request.query.queryItemValue(u"data"_s, QUrl::FullyDecoded) == remark ||
                QString::fromUtf8(request.body).contains(remark);
    }
    EXPECT_TRUE(saved) << "the platform did not get the remark";
    settle(3000);

    // 邀评: the invitation goes to the platform and its note shows in the chat.
    ASSERT_TRUE(tapMoreItem(u"邀评"_s));
    EXPECT_TRUE(canUse({person().see(u"邀评语"_s), person().see(u"确认"_s)}, u"chat_visit_dialog"_s));
    ASSERT_TRUE(writeInDialog(u"邀评语"_s, u"亲，给个好评吧"_s));
    EXPECT_TRUE(waitUntil(
        [&] {
            // The message type alone would not show that the typed words were used, so the text is
            // looked for inside the requests about this customer.
            for (const QJsonObject& message : serverGot(u"chat_invite_evaluate"_s)) {
                if (QString::fromUtf8(QJsonDocument(message).toJson()).contains(u"亲，给个好评吧"_s)) {
                    return true;
                }
            }
            return false;
        },
        15000))
        << "the platform did not get the invitation";
    drain();
    settle(1000);
    EXPECT_TRUE(canUse({chat->textInput(), person().seePicture(u"inputBar_more"_s)}, u"chat_visit_sent"_s));
}

TEST_F(ChatWalkTest, TransfersTheChatToAColleagueAndToAConsultGroup) {
    // An after-sales colleague comes to work: the platform answers so and tells the signed-in agent.
    DemoTransfer::setPresence(u"after01"_s, 1);
    // The presence set above is what the platform answers when asked; this broadcast tells the
    // app, which is already signed in, without its asking. Both come before the picker opens, so
    // that after01 is listed as being at work.
    platform().messageServer.push(QJsonObject{
        {"type", "broadcast"},
        {"ver", "4.1"},
        {"from", QJsonObject{{"pin", "qwserver"}, {"app", "vu.ruvozi"}}},
        {"body", QJsonObject{{"uid", "after01"}, {"app", "vu.ruvozi"}, {"ec", 1}, {"ct", 3}, {"inf", 1}}}});
    ChatViewController* chat = openCustomerChat(u"我要找售后"_s);
    ASSERT_TRUE(chat);

    ASSERT_TRUE(tapMoreItem(u"转接"_s));
    // The picker starts on the consult groups, and their names come with the platform's answer, so
    // the wait is for a group and not just for the picker.
    ASSERT_TRUE(eventually([&] { return person().see(u"售前咨询组"_s) != nullptr; }))
        << "the transfer picker does not show the consult groups";
    drain();
    settle();
    EXPECT_TRUE(canUse({person().see(u"咨询组"_s), person().see(u"联系人"_s), person().see(u"售前咨询组"_s)},
                       u"chat_transfer_groups"_s));
    // The colleagues: the shop's groups, and in the after-sales group who is at work.
    ASSERT_TRUE(tapAndSettle(u"联系人"_s));
    ASSERT_TRUE(eventually([&] { return person().see(u"售后组"_s) != nullptr; })) << "the groups do not show";
    EXPECT_TRUE(canUse({person().see(u"售后组"_s)}, u"chat_transfer_contacts"_s));
    ASSERT_TRUE(tapAndSettle(u"售后组"_s));
    // The colleague's name shows only once the group has been opened and the presence is known,
    // which makes it the sign that both have worked.
    ASSERT_TRUE(eventually([&] { return person().see(u"售后小王"_s) != nullptr; }))
        << "no colleague at work shows";
    drain();
    settle();
    EXPECT_TRUE(canUse({person().see(u"售后小王"_s)}, u"chat_transfer_colleagues"_s));
    ASSERT_TRUE(tapAndSettle(u"售后小王"_s));
    EXPECT_TRUE(canUse({person().see(u"转接原因"_s), person().see(u"确认"_s)}, u"chat_transfer_reason"_s));
    ASSERT_TRUE(writeInDialog(u"转接原因"_s, u"退货要售后处理"_s));
    // Waits on the platform's side first: the request has to be there before its last entry is
    // read, because last() needs a list that is not empty.
    ASSERT_TRUE(waitUntil([&] { return !serverGot(u"chat_transfer_partern"_s).isEmpty(); }, 15000))
        << "the platform did not get the transfer";
    const QJsonObject toColleague = serverGot(u"chat_transfer_partern"_s).last().value(u"body"_s).toObject();
    const QString asked = QString::fromUtf8(QJsonDocument(toColleague).toJson());
    // Both parts matter: the id shows that the chosen colleague was sent along, and the reason
    // shows that the dialog's text was.
    EXPECT_TRUE(asked.contains(u"after01"_s) && asked.contains(u"退货要售后处理"_s)) << asked.toStdString();
    // The picker has to be gone and the note has to stand in the chat's own list. inChat() gives
    // nullptr without an open chat, so the order of the two conditions is not critical.
    ASSERT_TRUE(eventually([&] { return shownChat() != nullptr && inChat(u"成功转给其他同事"_s); }))
        << "the chat does not show the transfer";
    EXPECT_TRUE(canUse({inChat(u"成功转给其他同事"_s)}, u"chat_transferred_to_colleague"_s));

    // To a consult group.
    ASSERT_TRUE(tapMoreItem(u"转接"_s));
    // No tab is tapped this time, because the picker opens on the consult groups again and not on
    // the colleagues used before.
    ASSERT_TRUE(eventually([&] { return person().see(u"售后咨询组"_s) != nullptr; }));
    drain();
    settle();
    ASSERT_TRUE(tapAndSettle(u"售后咨询组"_s));
    ASSERT_TRUE(writeInDialog(u"转接原因"_s, u"售后问题"_s));
    ASSERT_TRUE(waitUntil([&] { return !serverGot(u"chat_transfer_group"_s).isEmpty(); }, 15000))
        << "the platform did not get the transfer to the group";
    const QJsonObject toGroup = serverGot(u"chat_transfer_group"_s).last().value(u"body"_s).toObject();
    // The request is checked for 502 and not for the group's name, and the body is printed if it
    // is missing.
    EXPECT_TRUE(QString::fromUtf8(QJsonDocument(toGroup).toJson()).contains(u"502"_s))
        << QJsonDocument(toGroup).toJson().constData();
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }, 15000));
    drain();
    settle();
    EXPECT_TRUE(canUse({chat->textInput()}, u"chat_transferred_to_group"_s));
}

// ---- Orders and goods from the chat's plugin menu ----

TEST_F(ChatWalkTest, OpensTheCustomersOrdersAndSendsRecommendedGoodsFromThePluginMenu) {
    ChatViewController* chat = openCustomerChat(u"推荐一款好物"_s);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"pluginTalk"_s), u"the plugin button"_s));
    QList<QWidget*> items;
    // Each title gets its own EXPECT, so a missing entry is named, and the remaining ones are
    // still checked in the same run.
    for (const QString& title : {u"客户订单"_s, u"客户备注"_s, u"推荐商品"_s, u"邀请评价"_s, u"顾客在看"_s}) {
        QWidget* item = person().see(title);
        EXPECT_TRUE(item) << title.toStdString();
        items << item;
    }
    EXPECT_TRUE(canUse(items, u"chat_plugin_menu"_s));
    ASSERT_TRUE(tapAndSettle(u"客户订单"_s));
    // The orders screen shows its spinner, without a text, until the customer's orders come.
    ASSERT_TRUE(advanceUntil([&] { return !busyShown() && shownChat() == nullptr; }, 15000));
    drain();
    settle();
    EXPECT_TRUE(canUse({person().see(u"〈 返回"_s)}, u"chat_customer_orders"_s));
    // Leaves the orders so that the plugin button is available again for the next item.
    ASSERT_TRUE(goBack());
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }));

    ASSERT_TRUE(tapPluginItem(u"推荐商品"_s));
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"店铺推荐"_s) != nullptr; }, 15000));
    drain();
    settle();
    picture(u"chat_recommended_goods"_s);
    // A search of the platform's goods, and one of them sent.
    QWidget* search = nullptr;
    // The search field has no caption to go by, so it is found as a line edit that a person could
    // reach. If several qualify, the last one is used.
    for (QLineEdit* field : window()->findChildren<QLineEdit*>()) {
        if (field->isVisible() && person().unreachable({field}).isEmpty()) {
            search = field;
        }
    }
    ASSERT_TRUE(search) << "no search field shows";
    ASSERT_TRUE(tapAndSettle(search, u"the search field"_s));
    person().type(u"保温杯"_s);
    // Return starts the search; typing alone is not relied on to do so.
    person().press(Qt::Key_Return);
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"保温杯 500ml 不锈钢"_s) != nullptr; }, 15000))
        << "the search shows no goods";
    drain();
    settle();
    QWidget* name = person().see(u"保温杯 500ml 不锈钢"_s);
    QWidget* send = nullptr;
    // Several goods may be listed, each with its own send button. Climbing from the name and
    // stopping at the first parent that contains a 发送 gives the button nearest to this name, and
    // so the one in its row.
    for (QWidget* w = name; w && !send; w = w->parentWidget()) {
        send = person().see(u"发送"_s, w);
    }
    EXPECT_TRUE(canUse({name, send}, u"chat_goods_found"_s));
    ASSERT_TRUE(tapAndSettle(send, u"发送"_s));
    // The goods go out as a text message holding their link, and 100001 in the link shows that the
    // right goods were chosen.
    EXPECT_TRUE(platformGets(u"text"_s, u"item.shop.example/100001"_s));
    ASSERT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }, 15000)) << "the chat does not come back";
    drain();
    settle();
    EXPECT_TRUE(canUse({chat->textInput()}, u"chat_goods_sent"_s));
}

// ---- What the customer sends ----

TEST_F(ChatWalkTest, PlaysAVoiceClipTheCustomerSends) {
    // Static, so the picture and the clip are installed once in the process and stay available if
    // the test is repeated.
    static SimulatorMedia media;
    static const bool installed = [] {
        media.install(platform().pictures, platform().storage, platform().services.baseUrl());
        return true;
    }();
    ASSERT_TRUE(installed);
    // The customer needs the addresses and the length before customerSends() asks for a voice
    // body.
    customer.setMedia(media.pictureUrl(), media.voiceUrl(), media.voiceSeconds());
    ChatViewController* chat = openCustomerChat(u"我发段语音"_s);
    ASSERT_TRUE(chat);
    customerSends(u"voice"_s);
    const QString duration = u"%1\""_s.arg(media.voiceSeconds());
    ASSERT_TRUE(waitUntil([&] { return inChat(duration) != nullptr; }, 15000))
        << "the voice clip does not show";
    drain();
    settle();
    QWidget* clip = inChat(duration);
    QWidget* bubble = nullptr;
    // Climbs from the length label to the nearest parent that has a bubble somewhere below it.
    // Stopping at the first one keeps the search within this message and away from the bubbles of
    // others.
    for (QWidget* w = clip->parentWidget(); w && !bubble; w = w->parentWidget()) {
        bubble = w->findChild<ChatBubbleView*>();
    }
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(person().seePicture(u"icon_horn01"_s, chat->tableView())) << "the clip's horn does not show";
    EXPECT_TRUE(canUse({clip, bubble}, u"chat_voice_received"_s));
    // Counted before the tap, because acknowledgements for messages read earlier may already have
    // arrived.
    const int readAcks = serverGot(u"msg_read_ack"_s).size();
    ASSERT_TRUE(tapAndSettle(bubble, u"the voice clip"_s));
    // It plays: the horn's waves move with the seconds played, and the platform hears it was listened to.
    EXPECT_TRUE(eventually([&] {
        // The horn shows icon_horn01 while the clip rests, as checked above. Seeing icon_horn03
        // means that the animation has moved on, which takes the app's timers, hence eventually().
        return person().seePicture(u"icon_horn03"_s, chat->tableView()) != nullptr;
    })) << "the clip does not play";
    EXPECT_TRUE(waitUntil([&] { return serverGot(u"msg_read_ack"_s).size() > readAcks; }))
        << "the platform was not told the clip was heard";
    picture(u"chat_voice_played"_s);
}

TEST_F(ChatWalkTest, AGoodsLinkTheCustomerSendsBecomesItsCard) {
    ChatViewController* chat = openCustomerChat(u"看看这个"_s);
    ASSERT_TRUE(chat);
    customerSends(u"goods"_s);
    // The link's information arrives: the goods' name, price and picture.
    ASSERT_TRUE(eventually([&] { return inChat(u"保温杯 500ml 不锈钢"_s) != nullptr; }))
        << "the goods link did not turn into its card";
    drain();
    settle();
    QWidget* name = inChat(u"保温杯 500ml 不锈钢"_s);
    ImageView* goodsPicture = nullptr;
    // The picture is searched for by its object name from the nearest parent outwards, so the one
    // found belongs to the same card as the goods' name.
    for (QWidget* w = name->parentWidget(); w && !goodsPicture; w = w->parentWidget()) {
        goodsPicture = w->findChild<ImageView*>(u"linkContentImageView"_s);
    }
    ASSERT_TRUE(goodsPicture);
    // The picture is fetched separately from the goods' text and may come later, so it gets a wait
    // of its own.
    EXPECT_TRUE(eventually([&] { return !goodsPicture->image().isNull(); }))
        << "the goods picture does not load";
    // The card's texts let taps through to the card, which opens the goods' page.
    QWidget* goodsCard = nullptr;
    for (QWidget* w = name->parentWidget(); w && !goodsCard; w = w->parentWidget()) {
        goodsCard = w->findChild<ChatBubbleView*>();
    }
    // The caption and the amount are looked for separately, so the check holds whether they share
    // one label or stand in two.
    EXPECT_TRUE(inChat(u"QW价:"_s) && inChat(u"89.00"_s));
    EXPECT_TRUE(canUse({goodsCard}, u"chat_goods_card"_s));
}

TEST_F(ChatWalkTest, AnOrderCardShowsTheOrderAndItsGoods) {
    // A demo customer with orders of his own: the platform tells the agent only about a customer's own
    // orders.
    CustomerSimulator buyer(platform().messageServer, u"buyer_li"_s, kCustomerApp,
                            testsupport::WholePlatform::kDemoPin);
    // Static, so a repeated run in the same process goes on counting. The first run writes 问个订单
    // 300000 under id 300000 and the order under 300001; a second run would start at 300002, with
    // words that differ from those already in the list.
    static qint64 mid = 300000;
    const QString words = u"问个订单 %1"_s.arg(mid);
    buyer.write(mid++, u"text"_s, {{"content", words}, {"style", ""}});
    // The conversation has to be in the list before openChatShowing() can find it by these words.
    ASSERT_TRUE(waitUntil([&] { return person().see(words) != nullptr; }, 15000));
    ChatViewController* chat = openChatShowing(words);
    ASSERT_TRUE(chat);
    const auto [type, content] = buyer.body(u"order"_s, u"这个订单发货了吗"_s);
    buyer.write(mid++, type, content);
    ASSERT_TRUE(eventually([&] { return inChat(u"20260105001"_s) != nullptr; })) << "no order card shows";
    drain();
    settle();
    QWidget* number = inChat(u"20260105001"_s);
    // The order number's direct parent is taken as the card, and the picture and amount are
    // searched for below it. Moving the number into a container of its own would break these
    // lookups.
    QWidget* card = number->parentWidget();
    auto* orderPicture = card->findChild<ImageView*>();
    auto* amount = card->findChild<QLabel*>(u"orderAmount"_s);
    ASSERT_TRUE(orderPicture && amount);
    // The order's figures and the picture of its goods.
    EXPECT_TRUE(eventually([&] { return !orderPicture->image().isNull() && !amount->text().isEmpty(); }))
        << "the order card has no goods picture or amount";
    EXPECT_EQ(amount->text(), u"178.00"_s);
    drain();
    settle();
    EXPECT_TRUE(canUse({number, amount, orderPicture}, u"chat_order_card"_s));

    // His orders, from the chat's plugin menu.
    ASSERT_TRUE(tapPluginItem(u"客户订单"_s));
    // The chat must no longer be on top, and the order looked for is one that the card did not
    // show. The number 20260105001 alone would prove little, since it already stood in the chat.
    ASSERT_TRUE(eventually([&] {
        return shownChat() == nullptr && person().see(u"20260106003"_s) != nullptr;
    })) << "the customer's orders do not show";
    drain();
    settle();
    EXPECT_TRUE(canUse({person().see(u"20260105001"_s), person().see(u"20260106003"_s)},
                       u"chat_customer_orders_listed"_s));
    ASSERT_TRUE(goBack());
    EXPECT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }));
}

TEST_F(ChatWalkTest, OpensTheCustomersProfileFromHisHeadImage) {
    ChatViewController* chat = openCustomerChat(u"我是谁"_s);
    ASSERT_TRUE(chat);
    QWidget* words = inChat(u"我是谁"_s);
    ASSERT_TRUE(words);
    QWidget* head = nullptr;
    // Each message row has its own head image. Starting from the customer's words and stopping at
    // the nearest parent that contains one gives the head beside those words.
    for (QWidget* w = words->parentWidget(); w && !head; w = w->parentWidget()) {
        head = w->findChild<QWidget*>(u"headImage"_s);
    }
    ASSERT_TRUE(head);
    ASSERT_TRUE(tapAndSettle(head, u"the customer's head image"_s));
    // Leaving the chat and showing the pin are required together, so that a pin visible somewhere
    // in the chat would not pass for the profile.
    ASSERT_TRUE(advanceUntil([&] {
        return shownChat() == nullptr && person().see(customer.pin()) != nullptr;
    })) << "the profile does not show the customer's pin";
    drain();
    settle();
    EXPECT_TRUE(canUse({person().see(customer.pin()), person().see(u"〈 返回"_s)}, u"chat_profile"_s));
    ASSERT_TRUE(goBack());
    EXPECT_TRUE(advanceUntil([&] { return shownChat() != nullptr; }));
}

} // namespace
} // namespace walk
