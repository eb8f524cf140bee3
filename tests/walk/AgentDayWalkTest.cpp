// An agent's day, walked through the main window as a person does it: every
// step finds what to click by what shows, clicks through the window, types,
// and checks what the screen and the platform show; after each step every
// control the step needs is inside the window and uncovered and no label is
// cut, and the window's picture is saved (walk_*.png).
#include "WalkFixture.h"

#include "ExternalLib/ZPImagePIcker/ZPAssetCell.h"
#include "LogicManager/LogicManager.h"
#include "SimulatorMedia.h"
#include "Utility/FaceHelper.h"
#include "cell/pluginFuncCell.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopupMenu.h"
#include "view/InputBar.h"
#include "view/face/CDQWFaceView.h"
#include "view/inputMoreView.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Chat/ChatVoiceCell.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace walk {
namespace {

using namespace Qt::StringLiterals;

// The tests share this fixture's helpers, but GoogleTest builds a fresh fixture object for each
// test, so mid_ starts again at 500 while the media, being static, stays installed for the whole
// process.
class AgentDayWalkTest : public WalkFixture {
protected:
    // The simulator's picture and voice clip, served by the local platform.
    static SimulatorMedia& media() {
        // Both statics are initialised on the first call: served is constructed first, then the
        // lambda installs it on the platform. Later calls skip straight to the return, so the clip
        // and picture are registered once however many tests ask for them.
        static SimulatorMedia served;
        static const bool installed = [] {
            served.install(platform().pictures, platform().storage, platform().services.baseUrl());
            return true;
        }();
        (void)installed;
        return served;
    }
    // Writes one message of the demo kind (text, face, picture, voice, goods, order).
    void customerSends(const QString& kind, const QString& text = QString()) {
        // The body is built first and then written under the current mid_, which moves on
        // afterwards. Three calls in one test therefore write messages 500, 501 and 502, and no
        // two of them share an id.
        const auto [type, content] = customer.body(kind, text);
        customer.write(mid_++, type, content);
    }

    // The picker's pictures in view.
    QList<QWidget*> shownPictures() {
        QList<QWidget*> shown;
        for (ZPAssetView* view : window()->findChildren<ZPAssetView*>()) {
            // isVisible() stays true for a Qt widget that is scrolled out of its viewport or
            // covered by another one. The empty unreachable() list is what proves that a person
            // could click this picture.
            if (view->isVisible() && person().unreachable({view}).isEmpty()) {
                shown << view;
            }
        }
        return shown;
    }
    // The names of the organisation's groups the contact list shows.
    QStringList shownGroupNames() {
        QStringList names;
        for (QLabel* label : window()->findChildren<QLabel*>()) {
            const QString text = Person::shownText(label);
            // A label counts as a group when its shown text ends in 组, so 售后组 is taken and 搜索 is
            // not. Labels that a person could not reach are left out.
            if (label->isVisible() && text.endsWith(u"组"_s) && person().unreachable({label}).isEmpty()) {
                names << text;
            }
        }
        return names;
    }
    // How many chat messages of the body type the platform got for the customer.
    int sentOf(const QString& bodyType) const {
        int count = 0;
        for (const auto& [type, content] : sentToCustomer()) {
            // The comparison adds 1 for a matching type and 0 otherwise.
            count += type == bodyType;
        }
        return count;
    }

    // Id of the next message customerSends() writes.
    qint64 mid_ = 500;
};

TEST_F(AgentDayWalkTest, ChatWithACustomer) {
    // ---- Open a conversation from the list ----
    ASSERT_TRUE(customerWrites(u"你好，想问一下保温杯"_s));
    ASSERT_TRUE(
        canUse({person().see(u"你好，想问一下保温杯"_s), person().see(u"消息"_s), person().see(u"联系人"_s),
                person().see(u"工作台"_s), person().see(u"通知"_s), person().see(u"设置"_s)},
               u"01_conversations"_s));
    // The returned controller is kept for the whole test: later lookups are confined to it, and
    // the last step compares it with the top screen to prove that going back leads to this same
    // chat.
    ChatViewController* chat = openChatShowing(u"你好，想问一下保温杯"_s);
    ASSERT_TRUE(chat);
    InputBar* bar = chat->inputBar();
    ASSERT_TRUE(canUse({chat->textInput(), person().seePicture(u"inputBar_short"_s),
                        person().seePicture(u"inputBar_emoji"_s), person().seePicture(u"inputBar_more"_s),
                        person().see(u"你好，想问一下保温杯"_s)},
                       u"02_chat"_s));

    // ---- Text ----
    ASSERT_TRUE(tapAndSettle(chat->textInput(), u"the text field"_s));
    person().type(u"在的，请问有什么可以帮您"_s);
    person().press(Qt::Key_Return);
    // What the platform received and what the chat list shows are checked separately, because a
    // message could appear on the screen without having been delivered.
    ASSERT_TRUE(waitUntil([&] { return platformGot(u"text"_s, u"在的，请问有什么可以帮您"_s); }));
    ASSERT_TRUE(waitUntil([&] { return person().see(u"在的，请问有什么可以帮您"_s, chat) != nullptr; }));
    EXPECT_TRUE(chat->textInput()->toPlainText().isEmpty());
    EXPECT_TRUE(canUse({person().see(u"在的，请问有什么可以帮您"_s, chat)}, u"03_text_sent"_s));

    // ---- A face, then a big face ----
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_emoji"_s), u"the faces button"_s));
    CDQWFaceView* faces = bar->faceView;
    // The face pages are filled by a timer shortly after the keyboard opens, so the test's clock
    // has to move before the 经典 tab can be found.
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"经典"_s, faces) != nullptr; }));
    ASSERT_TRUE(tapAndSettle(u"经典"_s));
    // The first classic face, by its picture; what goes out is its code.
    const QString faceCode = FaceHelper::sharedFaceHelper().dic().key(u"s01"_s);
    // The code is looked up in reverse, from the picture name s01 to its key. It must not be
    // empty, because platformGot() below searches for it as a part of the message, and an empty
    // part would match whatever was sent.
    ASSERT_FALSE(faceCode.isEmpty());
    QWidget* face = person().seePicture(u"s01.png"_s, faces);
    ASSERT_TRUE(face) << "the classic page shows no face " << faceCode.toStdString();
    ASSERT_TRUE(
        canUse({face, person().see(u"发送"_s, faces), person().see(u"特色"_s, faces)}, u"04_faces"_s));
    // A classic face is not sent by the tap itself; it needs the keyboard's send button on the
    // next line.
    ASSERT_TRUE(tapAndSettle(face, u"a face"_s));
    ASSERT_TRUE(tapAndSettle(person().see(u"发送"_s, faces), u"the faces' send button"_s));
    ASSERT_TRUE(waitUntil([&] { return platformGot(u"text"_s, faceCode); }));

    ASSERT_TRUE(tapAndSettle(person().see(u"特色"_s, faces), u"特色"_s));
    QAbstractButton* bigFace = nullptr;
    // Takes the first button with an icon that a person could click and stops there. Which big
    // face that is does not matter, since the check below counts messages and does not look for a
    // code.
    for (QAbstractButton* button : faces->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->icon().isNull() && person().unreachable({button}).isEmpty()) {
            bigFace = button;
            break;
        }
    }
    ASSERT_TRUE(bigFace) << "no big face shows";
    EXPECT_TRUE(canUse({bigFace}, u"05_big_faces"_s));
    // The count is taken just before the tap and must grow by exactly one without the send button
    // being pressed, which shows that a big face goes out on its own.
    const qsizetype textsBefore = sentToCustomer().size();
    ASSERT_TRUE(tapAndSettle(bigFace, u"a big face"_s));
    ASSERT_TRUE(waitUntil([&] { return sentToCustomer().size() == textsBefore + 1; }));

    // ---- Pictures from the picker ----
    QTemporaryDir photos;
    QDir(photos.path()).mkpath(u"相册"_s);
    for (int i = 0; i < 2; ++i) {
        QImage photo(640, 480, QImage::Format_RGB32);
        // Hue 40 for the first photo and 160 for the second, so the two can be told apart in the
        // saved pictures.
        photo.fill(QColor::fromHsv(40 + 120 * i, 160, 220));
        ASSERT_TRUE(photo.save(photos.path() + u"/相册/photo%1.jpg"_s.arg(i)));
    }
    // The library's root has to point at the temporary folder before the picker opens. The photos
    // sit in a subfolder, which is what the picker offers as an album.
    UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, photos.path());
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s));
    ASSERT_TRUE(canUse({person().see(u"图片"_s), person().see(u"拍照"_s), person().see(u"备注"_s),
                        person().see(u"邀评"_s), person().see(u"转接"_s)},
                       u"06_more_panel"_s));
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"more_pic"_s), u"图片"_s));
    settle(1000);
    picture(u"07_picker"_s);
    // The album is tapped when the picker shows one by that name; otherwise the walk goes straight
    // on to wait for the photos.
    if (QWidget* album = person().seeContaining(u"相册"_s)) {
        ASSERT_TRUE(tapAndSettle(album, u"the album"_s));
    }
    ASSERT_TRUE(advanceUntil([&] { return shownPictures().size() == 2; }, 5000));
    // The list is computed once, before the first tap, so changes that a tap makes to the grid do
    // not affect which pictures are visited.
    for (QWidget* photo : shownPictures()) {
        ASSERT_TRUE(tapAndSettle(photo, u"a picture"_s));
    }
    // The number in the button's text counts the picked photos, so finding 发送(2) also proves that
    // both taps selected something.
    ASSERT_TRUE(canUse({person().see(u"发送(2)"_s), person().see(u"预览"_s)}, u"08_picker_grid"_s));
    // Uploads are compared with this earlier count, because the picture store is shared by the
    // whole platform and may already hold some.
    const int uploadsBefore = int(platform().pictures.uploads().size());
    ASSERT_TRUE(tapAndSettle(u"发送(2)"_s));
    // Two things must happen for each photo: an image message reaches the customer and the file
    // itself reaches the picture store. They are waited for one after the other, each with its own
    // limit.
    ASSERT_TRUE(advanceUntil([&] { return sentOf(u"image"_s) == 2; }, 20000));
    ASSERT_TRUE(
        advanceUntil([&] { return int(platform().pictures.uploads().size()) == uploadsBefore + 2; }, 20000));
    // The root is reset after both uploads have arrived, so the photos stay reachable for as long
    // as the sending needs them.
    UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
    picture(u"09_pictures_sent"_s);

    // ---- The remark and the invitation to evaluate ----
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s));
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"more_comment"_s), u"备注"_s));
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"取消"_s) != nullptr; }));
    ASSERT_TRUE(canUse({person().see(u"取消"_s)}, u"10_remark"_s));
    person().type(u"老顾客"_s);
    // The confirm button is accepted under either caption, 确定 or 确认, with 确定 tried first.
    ASSERT_TRUE(tapAndSettle(person().see(u"确定"_s) ? person().see(u"确定"_s) : person().see(u"确认"_s),
                             u"the remark's confirm button"_s));
    settle(2500);
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s));
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"more_visit"_s), u"邀评"_s));
    settle(1000);
    ASSERT_TRUE(canUse({person().see(u"确认"_s), person().see(u"取消"_s)}, u"11_invitation"_s));
    // Counted while the dialog is still open, so messages the server received earlier cannot
    // satisfy the wait after the confirmation.
    const qsizetype invitations = platform().messageServer.received().size();
    ASSERT_TRUE(tapAndSettle(u"确认"_s));
    ASSERT_TRUE(waitUntil([&] { return platform().messageServer.received().size() > invitations; }));
    settle(2500);
    picture(u"12_invitation_sent"_s);

    // ---- A voice clip, a goods link and an order from the customer ----
    customer.setMedia(media().pictureUrl(), media().voiceUrl(), media().voiceSeconds());
    // The clip's addresses and length were handed to the customer just above; that has to come
    // before the voice body is built here.
    customerSends(u"voice"_s);
    customerSends(u"goods"_s);
    customerSends(u"order"_s);
    // The length is shown as the number followed by a double quote, so a clip of 5 seconds is
    // looked for as 5".
    const QString seconds = u"%1\""_s.arg(media().voiceSeconds());
    ASSERT_TRUE(advanceUntil([&] { return person().see(seconds, chat) != nullptr; }, 15000));
    settle(1000);
    picture(u"13_voice_goods_order"_s);
    QWidget* duration = person().see(seconds, chat);
    ChatRecverVoiceCell* voice = nullptr;
    // Climbs from the length label through its parents until one of them is a received-voice cell.
    // If none is, the loop ends at the window's top with voice still null and the assertion below
    // reports it.
    for (QWidget* w = duration; w && !voice; w = w->parentWidget()) {
        voice = qobject_cast<ChatRecverVoiceCell*>(w);
    }
    ASSERT_TRUE(voice);
    ASSERT_TRUE(tapAndSettle(voice->bubbleImageView(), u"the voice clip"_s));
    // Either sign is enough: the play animation has left frame 0, or the unread mark has gone.
    ASSERT_TRUE(advanceUntil(
        [&] { return voice->playFrame() != 0 || !voice->unreadImageView()->isVisible(); }, 5000));

    // ---- The customer's profile ----
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"nav_userinfo"_s), u"the profile button"_s));
    picture(u"14_profile"_s);
    EXPECT_NE(topScreen(), chat);
    ASSERT_TRUE(goBack());
    // Compares controllers and not just what is shown, so a newly built chat for the same customer
    // would fail here.
    ASSERT_EQ(topScreen(), chat);
}

TEST_F(AgentDayWalkTest, ContactsAndNotices) {
    // ---- Search the contacts and drill into the organisation ----
    ASSERT_TRUE(tapTab(u"联系人"_s));
    ASSERT_TRUE(canUse({person().see(u"搜索"_s)}, u"30_contacts"_s));
    QWidget* group = nullptr;
    ASSERT_TRUE(tapAndSettle(u"搜索"_s));
    person().type(u"客服"_s);
    drain();
    // The results are searched for by part of a name, 客服0, because a row may show more than the
    // name. The wait allows the platform time to answer.
    ASSERT_TRUE(waitUntil([&] { return person().seeContaining(u"客服0"_s) != nullptr; }, 15000));
    settle();
    ASSERT_TRUE(canUse({person().seeContaining(u"客服0"_s)}, u"31_contact_search"_s));
    if (QWidget* cancel = person().see(u"取消"_s)) {
        ASSERT_TRUE(tapAndSettle(cancel, u"the search's cancel button"_s));
    }
    // Remembered after the search has been left, so that the later comparison can tell whether
    // tapping a group opened a screen of its own or changed the list in place.
    ViewController* contacts = topScreen();
    // The loop runs at most once and picks the first group shown. With no groups in view, group
    // stays null and the drill-down is skipped.
    for (const QString& name : shownGroupNames()) {
        group = person().see(name);
        break;
    }
    if (group) {
        ASSERT_TRUE(tapAndSettle(group, u"a group of the organisation"_s));
        settle(1000);
        // With an empty list there are no particular controls to check, but the labels are still
        // checked and the picture is still saved.
        EXPECT_TRUE(canUse({}, u"32_contact_group"_s));
        // Going back is needed only when the tap really left the contact list; if the group opened
        // in place, there is no screen to leave.
        if (topScreen() != contacts) {
            ASSERT_TRUE(goBack());
        }
    }

    // ---- Read a notice ----
    ASSERT_TRUE(tapTab(u"通知"_s));
    picture(u"33_notices"_s);
    QWidget* noticeGroup = nullptr;
    // The captions are tried in this order and the first one found is used. They are plain UTF-8
    // literals, hence the conversion before each search.
    for (const char* name : {"系统通知", "系统消息", "订单通知", "活动通知", "公告"}) {
        if ((noticeGroup = person().seeContaining(QString::fromUtf8(name)))) {
            break;
        }
    }
    if (noticeGroup) {
        ViewController* centre = topScreen();
        ASSERT_TRUE(tapAndSettle(noticeGroup, u"a notice group"_s));
        settle(1000);
        // Unlike a contact group, a notice group is expected to open a screen of its own, so going
        // back afterwards is unconditional.
        EXPECT_NE(topScreen(), centre);
        EXPECT_TRUE(canUse({}, u"34_notice_group"_s));
        ASSERT_TRUE(goBack());
    }
}

TEST_F(AgentDayWalkTest, TheWorkCentreAndItsShopScreens) {
    ASSERT_TRUE(tapTab(u"工作台"_s));
    settle(1000);
    ASSERT_TRUE(canUse({}, u"40_work_centre"_s));
    ViewController* home = topScreen();
    // Names are collected in place of tile pointers, and each tile is looked up again before it is
    // tapped. The walk therefore does not depend on the same widgets surviving a visit to another
    // screen.
    QStringList names;
    for (pnFuncCollectCell* tile : window()->findChildren<pnFuncCollectCell*>()) {
        if (tile->isVisible()) {
            names << Person::shownText(tile->labelName);
        }
    }
    // Without this check an empty centre would skip the loop, and the failure would only surface
    // later as a count of zero.
    ASSERT_FALSE(names.isEmpty());
    int opened = 0;
    for (const QString& name : names) {
        // Adds the tile's name to a failure in this round, since the same lines run for each tile.
        SCOPED_TRACE(name.toStdString());
        QWidget* tile = person().see(name);
        ASSERT_TRUE(tile);
        ASSERT_TRUE(tapAndSettle(tile, name));
        settle(1500);
        if (topScreen() == home) {
            continue; // a tile of an app that is not installed says so and stays
        }
        // Numbers the saved pictures by screens opened and not by tiles tapped. If the second of
        // three tiles stays on the centre, the pictures are 41_tile_1 and 41_tile_2.
        ++opened;
        EXPECT_TRUE(canUse({}, u"41_tile_%1"_s.arg(opened)));
        // The screen's own screens, one level down, where it offers rows.
        ASSERT_TRUE(goBack());
        // The next tile is searched for on the work centre, so that screen has to be on top again
        // before the loop goes on.
        ASSERT_TRUE(advanceUntil([&] { return topScreen() == home; }));
    }
    EXPECT_GT(opened, 0);
}

TEST_F(AgentDayWalkTest, SettingsAutomaticReplyAndSigningOutAndIn) {
    ASSERT_TRUE(tapTab(u"设置"_s));
    ASSERT_TRUE(canUse({person().see(u"消息设置"_s), person().see(u"聊天设置"_s), person().see(u"安全设置"_s),
                        person().see(u"自动回复"_s), person().see(u"黑名单"_s)},
                       u"20_settings"_s));

    // ---- An automatic reply, set and saved ----
    ASSERT_TRUE(tapAndSettle(u"自动回复"_s));
    QList<QCheckBox*> replySwitches;
    for (QCheckBox* box : window()->findChildren<QCheckBox*>()) {
        if (box->isVisible()) {
            replySwitches << box;
        }
    }
    // The exact count matters because the away reply's switch is picked by position below, as the
    // second of the three.
    ASSERT_EQ(replySwitches.size(), 3);
    // A list of check box pointers does not convert to a list of widget pointers, so it is passed
    // as a pair of iterators.
    ASSERT_TRUE(canUse({replySwitches.begin(), replySwitches.end()}, u"21_auto_reply"_s));
    QCheckBox* leave = replySwitches[1];
    // Brings the switch to off first if it was on, so the next tap is always the one that turns it
    // on, whatever an earlier run saved.
    if (leave->isChecked()) {
        ASSERT_TRUE(tapAndSettle(leave, u"the away reply's switch"_s));
    }
    ASSERT_TRUE(tapAndSettle(leave, u"the away reply's switch"_s));
    // The text dialog is handled when it appears; either way the switch must end up on.
    if (person().see(u"确认"_s)) {
        person().type(u"稍等，马上回来"_s);
        ASSERT_TRUE(canUse({person().see(u"确认"_s), person().see(u"取消"_s)}, u"22_auto_reply_text"_s));
        ASSERT_TRUE(tapAndSettle(u"确认"_s));
    }
    EXPECT_TRUE(leave->isChecked());
    ASSERT_TRUE(tapAndSettle(u"保存"_s));
    ASSERT_TRUE(advanceUntil([&] { return !shownHudTexts().isEmpty(); }, 15000));
    picture(u"23_auto_reply_saved"_s);
    // The whole text has to match, so a failure message in the same place is not taken for
    // success.
    EXPECT_EQ(shownHudTexts(), u"设置成功"_s);
    settle(2500);
    ASSERT_TRUE(goBack());

    // ---- Every switch of the message and chat settings, off and on again ----
    for (const QString& screen : {u"消息设置"_s, u"聊天设置"_s}) {
        SCOPED_TRACE(screen.toStdString());
        ASSERT_TRUE(tapAndSettle(screen));
        QList<QCheckBox*> switches;
        for (QCheckBox* box : window()->findChildren<QCheckBox*>()) {
            if (box->isVisible()) {
                switches << box;
            }
        }
        ASSERT_FALSE(switches.isEmpty());
        ASSERT_TRUE(canUse({switches.begin(), switches.end()}, u"24_%1"_s.arg(screen)));
        // Each switch is tapped twice and checked after both taps: the first must change it, the
        // second must restore it. The settings are therefore left as they were found.
        for (QCheckBox* box : switches) {
            const bool was = box->isChecked();
            ASSERT_TRUE(tapAndSettle(box, u"a switch"_s));
            EXPECT_NE(box->isChecked(), was);
            ASSERT_TRUE(tapAndSettle(box, u"a switch"_s));
            EXPECT_EQ(box->isChecked(), was);
        }
        ASSERT_TRUE(goBack());
    }

    // ---- Signing out and in again ----
    ASSERT_TRUE(tapAndSettle(u"退出登录"_s));
    ASSERT_TRUE(tapAndSettle(u"退出"_s)); // the sheet's confirmation
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"登录"_s) != nullptr; }));
    settle();
    ASSERT_TRUE(canUse({person().see(u"登录"_s), person().see(u"记住密码"_s)}, u"25_signed_out"_s));
    // An empty field can be found by its 密码 hint; once the remembered password fills it, the hint
    // is gone and the lookup gives nullptr.
    QWidget* password = person().see(u"密码"_s);
    if (!password) {
        // Filled from the remembered account: its field is the second one.
        password = window()->findChildren<QLineEdit*>().value(1);
    }
    ASSERT_TRUE(tapAndSettle(password, u"the password field"_s));
    // Selecting everything and deleting it first keeps the typed password from being appended to a
    // remembered one.
    person().press(Qt::Key_A, Qt::ControlModifier);
    person().press(Qt::Key_Backspace);
    person().type(platform().demoPassword());
    ASSERT_TRUE(tapAndSettle(u"登录"_s));
    // Signing in may lead to the offer of a gesture lock or straight to the tabs, so either 跳过 or
    // 消息 ends the wait.
    ASSERT_TRUE(waitUntil(
        [&] { return person().see(u"跳过"_s) != nullptr || person().see(u"消息"_s) != nullptr; }, 30000));
    settle();
    picture(u"26_gesture_offer"_s);
    if (QWidget* skip = person().see(u"跳过"_s)) {
        ASSERT_TRUE(tapAndSettle(skip, u"跳过"_s));
    }
    ASSERT_TRUE(advanceUntil([&] { return tabs() != nullptr; }));
    // Checks the app's own sign-in state as well as the tabs, which by themselves only show that
    // the main screen is up.
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_TRUE(canUse({person().see(u"消息"_s)}, u"27_signed_in_again"_s));
}

} // namespace
} // namespace walk
