// What an agent met in the running app, each worked the way a person does it
// at the window: found by what shows, clicked through the window, typed.
#include "WalkFixture.h"

#include "DBModel/PluginDB.h"
#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "ExternalLib/ZPImagePIcker/ZPAssetCell.h"
#include "Facade/LogicManager.h"
#include "LogicManager/SystemSetting.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/secrets/SecretsKept.h"
#include "platform/store/Store.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"
#include "view/InputBar.h"
#include "view/MessageTableView.h"
#include "view/ShortCell.h"
#include "view/face/CDQWFaceView.h"
#include "view/inputMoreView.h"
#include "view/inputShortReplyView.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/settings/PrivateInfoController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace walk {
namespace {

using namespace Qt::StringLiterals;

// Each test works the window through the fixture: person() finds widgets by the text or picture
// they show, tapAndSettle() taps them, and the outcome is read from widgets, settings, the store
// or what reached the customer. Text is looked up exactly as shown, so a change to a label in the
// app has to be followed here.
class DayFaultsTest : public WalkFixture {
protected:
    // A chat with this test's customer, opened from the conversation list.
    ChatViewController* openCustomerChat(const QString& text) {
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
        // returning a pointer cannot do. Callers therefore assert on the returned chat themselves.
        EXPECT_TRUE(customerWrites(text));
        return openChatShowing(text);
    }
};

TEST_F(DayFaultsTest, TappingAQuickReplyPhraseInsertsIt) {
    ChatViewController* chat = openCustomerChat(u"要一句快捷短语"_s);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_short"_s), u"the quick-reply button"_s));
    // Later lookups stay inside this panel, so that the same words in the message list cannot be
    // taken for a phrase.
    QWidget* panel = chat->inputBar()->shortReplyView;

    // A phrase of the panel, as the rows show it; a folded group is opened first.
    auto shownRows = [&](bool groups) {
        // A visible arrow marks a group row and a hidden one a phrase, so shownRows(true) gives
        // groups and shownRows(false) phrases. Rows without text, or whose label a tap could not
        // reach, are left out. The rows are collected anew on each call, because syncing or
        // unfolding a group changes what the panel holds.
        QList<ShortCell*> rows;
        for (ShortCell* row : panel->findChildren<ShortCell*>()) {
            if (row->isVisible() && row->imgArrow->isVisible() == groups &&
                !Person::shownText(row->labelText).isEmpty() &&
                person().unreachable({row->labelText}).isEmpty()) {
                rows << row;
            }
        }
        return rows;
    };
    // The first use asks for the phrases to be fetched.
    if (QWidget* sync = person().see(u"开始同步"_s, panel)) {
        picture(u"fault_quick_reply_first_use"_s);
        ASSERT_TRUE(tapAndSettle(sync, u"开始同步"_s));
    }
    // Either kind of row ends the wait: with every group folded only arrows show, with one already
    // open phrases show too.
    ASSERT_TRUE(waitUntil([&] { return !shownRows(true).isEmpty() || !shownRows(false).isEmpty(); }, 15000))
        << "the quick-reply panel shows no rows";
    picture(u"fault_quick_reply_groups"_s);
    // Only needed when all groups are folded. If a phrase already shows, tapping a group could
    // fold it away again.
    if (shownRows(false).isEmpty()) {
        ASSERT_TRUE(tapAndSettle(shownRows(true).first()->labelText, u"a quick-reply group"_s));
    }
    ASSERT_FALSE(shownRows(false).isEmpty()) << "no phrase shows in the panel";
    QWidget* shown = shownRows(false).first()->labelText;
    // Read before the tap, so that the expected text does not depend on what the panel does
    // afterwards. The input field must then hold the same characters, the placeholders of inline
    // faces included.
    const QString phrase = Person::shownText(shown);
    ASSERT_TRUE(shown) << "no phrase shows in the panel";
    EXPECT_TRUE(canUse({shown}, u"fault_quick_reply_panel"_s));
    ASSERT_TRUE(tapAndSettle(shown, phrase));
    EXPECT_EQ(chat->textInput()->toPlainText(), phrase);
    // The send button takes the more button's place and sends it.
    ASSERT_TRUE(tapAndSettle(u"发送"_s));
    // What leaves is the phrase's text with its faces as their codes.
    const QStringList pieces = phrase.split(QChar::ObjectReplacementCharacter, Qt::SkipEmptyParts);
    // A face is one object replacement character in the shown text but a code in the sent one, so
    // the two cannot be compared whole. A phrase of "A", a face and "B" splits into "A" and "B",
    // and one sent text message has to contain both, whatever stands between them.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& [type, content] : sentToCustomer()) {
            if (type == u"text"_s && std::all_of(pieces.begin(), pieces.end(),
                                                 [&](const QString& p) { return content.contains(p); })) {
                return true;
            }
        }
        return false;
    })) << phrase.toStdString();
    // Checked after the message has left, so an empty field here means it was sent and not merely
    // lost.
    EXPECT_TRUE(chat->textInput()->toPlainText().isEmpty());
    picture(u"fault_quick_reply_sent"_s);
}

TEST_F(DayFaultsTest, ATapThatLeavesTheInputBarWhereItIsKeepsTheListWhereTheAgentReadIt) {
    // Enough lines to make the list taller than its view. They share the words 往上翻的第, by which
    // whichever of them shows after scrolling is found below.
    for (int i = 1; i <= 24; ++i) {
        customer.write(100 + i, u"text"_s, {{"content", u"往上翻的第%1条"_s.arg(i)}, {"style", ""}});
    }
    ASSERT_TRUE(customerWrites(u"最新的一条"_s));
    ChatViewController* chat = openChatShowing(u"最新的一条"_s);
    ASSERT_TRUE(chat);
    QScrollBar* bar = chat->tableView()->verticalScrollBar();
    // The maximum has to be above 0 as well: a list not yet filled has value 0 and maximum 0, and
    // would count as being at its end at once.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    wheel(person().placeOf(chat->tableView()), 6);
    const int readAt = bar->value();
    // At the maximum a jump to the newest message would change nothing, and the checks below would
    // pass without proving anything.
    ASSERT_LT(readAt, bar->maximum()) << "the wheel did not scroll the list";

    // A message in the middle, then the empty space beside it: the bar does not move, nor does the list.
    QWidget* message = person().seeContaining(u"往上翻的第"_s, chat->tableView());
    ASSERT_TRUE(message);
    // Both points are worked out before the first tap. The second keeps the message's height and
    // takes the middle of the window, so in a window 400 wide it lies at x 200.
    for (const QPoint& at :
         {person().placeOf(message), QPoint(window()->width() / 2, person().placeOf(message).y())}) {
        person().tapAt(at);
        drain();
        // Leaves time for a scroll set off by the tap to show up in the bar's value.
        settle(300);
        EXPECT_EQ(bar->value(), readAt) << "a tap at " << at.x() << "," << at.y() << " scrolled the list";
    }
    picture(u"fault_tap_keeps_place"_s);
}

TEST_F(DayFaultsTest, TheMorePanelShowsItsItemsInsideTheWindow) {
    ChatViewController* chat = openCustomerChat(u"看看更多"_s);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s));
    // A customer's chat offers five; orders and goods come from the chat's plugin menu.
    QWidget* panel = chat->inputBar()->moreView;
    QList<QWidget*> items;
    // Title and icon are looked up separately, so an item with only one of them showing fails.
    // EXPECT lets the loop go on and name every missing item in one run.
    for (const auto& [title, icon] :
         {std::pair{u"图片"_s, "more_pic"}, std::pair{u"拍照"_s, "more_camera"},
          std::pair{u"备注"_s, "more_comment"}, std::pair{u"邀评"_s, "more_visit"},
          std::pair{u"转接"_s, "more_translate"}}) {
        QWidget* label = person().see(title, panel);
        QWidget* button = person().seePicture(QString::fromLatin1(icon), panel);
        EXPECT_TRUE(label && button) << title.toStdString() << " does not show";
        items << label << button;
    }
    // Limited to the panel, since the same words may rightly show elsewhere in the window.
    EXPECT_EQ(person().see(u"订单"_s, panel), nullptr);
    EXPECT_EQ(person().see(u"推荐"_s, panel), nullptr);
    EXPECT_TRUE(canUse(items, u"fault_more_panel"_s));
}

TEST_F(DayFaultsTest, TheChatsFirstAndLastRowsShowClearOfTheBars) {
    ChatViewController* chat = openCustomerChat(u"请邀请我评价"_s);
    ASSERT_TRUE(chat);
    MessageTableView* list = chat->tableView();
    // Wholly inside the list's view: not under the navigation bar above it, nor under the input bar below.
    auto clear = [&](QWidget* shown) {
        // Everything is mapped to window coordinates, because the widget, the list's viewport and
        // the input bar have different parents and their own positions could not be compared.
        const QRect place(shown->mapTo(window(), QPoint(0, 0)), shown->size());
        // What of it its row and the list let show.
        QRect seen = place;
        // Cuts the rectangle down by every ancestor up to the window. A label 20 high in a row
        // that ends after its first 12 points leaves 12, and the failure reads "shown 12 of its 20
        // points high".
        for (QWidget* parent = shown->parentWidget(); parent; parent = parent->parentWidget()) {
            seen &= QRect(parent->mapTo(window(), QPoint(0, 0)), parent->size());
        }
        if (seen != place) {
            return ::testing::AssertionFailure()
                   << "shown " << seen.height() << " of its " << place.height() << " points high";
        }
        // Lying inside the viewport is not enough, as the input bar may cover part of it. With a
        // viewport from 0 to 499, a note at y 480 and 20 high ends at 499 and fits, yet fails if
        // the bar starts at 490. QRect's bottom is the last row inside, hence 499 and not 500.
        const QRect view(list->viewport()->mapTo(window(), QPoint(0, 0)), list->viewport()->size());
        const QRect bar(chat->inputBar()->mapTo(window(), QPoint(0, 0)), chat->inputBar()->size());
        return view.contains(place) && !place.intersects(bar) ? ::testing::AssertionSuccess()
                                                              : ::testing::AssertionFailure()
                                                                    << "shown at " << place.y() << ".."
                                                                    << place.bottom() << ", the list's view "
                                                                    << view.y() << ".." << view.bottom();
    };
    // The chat's top time line.
    wheel(person().placeOf(list), 20);
    settle();
    QWidget* time = nullptr;
    // Several rows may carry a time line, and findChildren does not go by place on screen, so the
    // smallest y is kept: of 300, 80 and 190 it is the one at 80.
    for (QWidget* line : list->findChildren<QWidget*>(u"timeLine"_s)) {
        if (line->isVisible() &&
            (!time || line->mapTo(window(), QPoint()).y() < time->mapTo(window(), QPoint()).y())) {
            time = line;
        }
    }
    ASSERT_TRUE(time) << "no time line shows";
    EXPECT_TRUE(clear(time)) << "the top time line";

    // The system note that follows an invitation to evaluate, the newest row.
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_more"_s), u"the more button"_s));
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"more_visit"_s), u"邀评"_s));
    ASSERT_TRUE(tapAndSettle(u"确认"_s));
    QLabel* note = nullptr;
    // The note arrives some time after the confirmation. Hidden labels and labels without text are
    // passed over, since they are not the note the agent sees.
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* label : list->findChildren<QLabel*>(u"tipsLabel"_s)) {
            if (label->isVisible() && !label->text().isEmpty()) {
                note = label;
            }
        }
        return note != nullptr;
    })) << "no system note shows after the invitation";
    drain();
    // A longer pause than elsewhere, so that the list has come to rest at its new last row before
    // positions are measured.
    settle(1000);
    picture(u"fault_rows_clear_of_bars"_s);
    EXPECT_TRUE(clear(note)) << "the system note " << note->text().toStdString();
}

TEST_F(DayFaultsTest, FocusingTheTextFieldKeepsTheBarAtTheBottomOnADesktop) {
    ChatViewController* chat = openCustomerChat(u"键盘不占地方"_s);
    ASSERT_TRUE(chat);
    InputBar* bar = chat->inputBar();
    const int bottom = chat->height();
    // The bar counts as down when the point 44 below its top meets the chat's lower edge: in a
    // chat 700 high its y is 656. A smaller sum means that it has been raised.
    EXPECT_EQ(bar->y() + 44, bottom);
    ASSERT_TRUE(tapAndSettle(chat->textInput(), u"the text field"_s));
    // Without the focus the checks below would only describe the bar as it was before the tap.
    ASSERT_TRUE(chat->textInput()->hasFocus());
    // No band is kept for a phone keyboard: the bar stays down and the messages keep the screen.
    EXPECT_EQ(bar->currentInputMode(), InputBarState::Keyboard);
    EXPECT_EQ(bar->y() + 44, bottom);
    person().type(u"你好"_s);
    EXPECT_EQ(chat->textInput()->toPlainText(), u"你好"_s);
    EXPECT_EQ(bar->y() + 44, bottom);
    EXPECT_TRUE(person().see(u"键盘不占地方"_s, chat->tableView()));
    picture(u"fault_keyboard_height"_s);
    // From a panel, a tap into the field puts the panel away and the bar down again.
    ASSERT_TRUE(tapAndSettle(person().seePicture(u"inputBar_emoji"_s), u"the faces button"_s));
    // The faces panel has to raise the bar first, or finding it down after the next tap would show
    // nothing.
    EXPECT_LT(bar->y() + 44, bottom);
    ASSERT_TRUE(tapAndSettle(chat->textInput(), u"the text field"_s));
    EXPECT_EQ(bar->y() + 44, bottom);
    EXPECT_FALSE(bar->faceView->isVisible());
}

TEST_F(DayFaultsTest, SwitchesShowTheirStateWithoutAText) {
    ASSERT_TRUE(openSetting(u"消息设置"_s));
    QCheckBox* sound = switchBeside(u"新消息声音"_s);
    ASSERT_TRUE(sound);
    EXPECT_EQ(person().see(u"开启"_s), nullptr) << "a switch is labelled with a text";
    // Gives the share of the switch's pixels that are clearly green, from 0 to 1. A pixel of (76,
    // 217, 100) counts, a grey of (200, 200, 200) does not because of its red. A switch of 60 by
    // 30 has 1800 pixels, so 720 green ones give 0.4, above the 0.3 asked of an on switch.
    auto greenShare = [&] {
        const QImage image = sound->grab().toImage();
        int green = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                green += c.green() > 180 && c.red() < 120 && c.blue() < 140;
            }
        }
        return double(green) / (image.width() * image.height());
    };
    const bool wasOn = sound->isChecked();
    ASSERT_TRUE(tapAndSettle(sound, u"the sound switch"_s));
    ASSERT_NE(sound->isChecked(), wasOn);
    const double afterFirst = greenShare();
    ASSERT_TRUE(tapAndSettle(sound, u"the sound switch"_s));
    const double afterSecond = greenShare();
    // The switch may start either way. If it was on, the first tap turns it off and the second on
    // again, so the on share is afterSecond and the off share afterFirst; if it was off, they
    // swap. Two taps also leave the setting as it was found.
    const double on = sound->isChecked() ? afterSecond : afterFirst;
    const double off = sound->isChecked() ? afterFirst : afterSecond;
    EXPECT_GT(on, 0.3) << "an on switch is not green";
    EXPECT_LT(off, 0.05) << "an off switch is green";
    EXPECT_TRUE(canUse({sound}, u"fault_switches"_s));
}

TEST_F(DayFaultsTest, TurningTheSoundOffAndOnKeepsTheChosenTone) {
    ASSERT_TRUE(openSetting(u"消息设置"_s));
    QCheckBox* sound = switchBeside(u"新消息声音"_s);
    ASSERT_TRUE(sound);
    // Each round below taps the switch twice and takes the first tap as off, so it must be on at
    // the start.
    if (!sound->isChecked()) {
        ASSERT_TRUE(tapAndSettle(sound, u"the sound switch"_s));
    }
    SystemSetting& settings = LogicManager::sharedLogicManager().settings();
    // Two tones are tried because one proves little: if switching on simply set tone 1, the first
    // round would pass and the second fail.
    for (const auto& [tone, kind] : {std::pair{u"提示音一"_s, 1u}, std::pair{u"提示音二"_s, 2u}}) {
        SCOPED_TRACE(tone.toStdString());
        ASSERT_TRUE(tapAndSettle(tone));
        EXPECT_EQ(settings.voice(), kind);
        ASSERT_TRUE(tapAndSettle(sound, u"the sound switch"_s)); // off
        // While the sound is off voice() is 0 and no longer tells the tone, so the choice must be
        // remembered apart from it.
        EXPECT_EQ(settings.voice(), 0u);
        ASSERT_TRUE(tapAndSettle(sound, u"the sound switch"_s)); // on
        EXPECT_EQ(settings.voice(), kind);
        // Looked up after the toggling, so the mark is read from the row as it now shows. The cast
        // relies on the label being a direct child of its cell.
        auto* row = qobject_cast<TableViewCell*>(person().see(tone)->parentWidget());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->accessoryType(), TableViewCell::Accessory::Checkmark);
    }
    picture(u"fault_tone_kept"_s);
}

TEST_F(DayFaultsTest, AnOfflineCustomersRoundHeadHasNoDarkRim) {
    ASSERT_TRUE(customerWrites(u"看看头像"_s));
    QWidget* text = person().see(u"看看头像"_s);
    ASSERT_TRUE(text);
    QWidget* head = nullptr;
    // Climbs from the message text to the nearest ancestor that holds a headImage. Stopping at the
    // nearest keeps the search to this customer's row; a wider ancestor could yield another row's
    // head.
    for (QWidget* w = text->parentWidget(); w && !head; w = w->parentWidget()) {
        head = w->findChild<QWidget*>(u"headImage"_s);
    }
    ASSERT_TRUE(head);
    picture(u"fault_round_head"_s);
    // The placeholder is light blue on white; nothing of it is near black.
    const QImage shown = window()->grab(QRect(head->mapTo(window(), QPoint(0, 0)), head->size())).toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // qGray weighs the channels as (11r + 16g + 5b) / 32. Black gives 0 and counts as
            // dark; a light blue of (170, 210, 240) gives 200 and does not. The grab is of the
            // window, so what shows around the round head is judged too.
            dark += qGray(shown.pixel(x, y)) < 90;
        }
    }
    EXPECT_EQ(dark, 0) << "dark pixels around the head";
}

TEST_F(DayFaultsTest, AFailedAvatarUploadPutsTheOldPictureBack) {
    // The photo library is a temporary folder with one album, 头像, and one plain red photo in it.
    // The red makes the picked photo easy to tell from the picture shown before.
    QTemporaryDir photos;
    QDir(photos.path()).mkpath(u"头像"_s);
    QImage photo(400, 400, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    ASSERT_TRUE(photo.save(photos.path() + u"/头像/me.jpg"_s));
    UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, photos.path());
    // The picture host refuses the upload.
    platform().pictures.setUploadReply(R"({"code":101,"desc":"refused"})");
    // Puts the upload reply and the photo folder setting back however the test ends, since a
    // failed ASSERT returns early. Declared after the temporary folder, it is destroyed first, so
    // the setting is gone before the folder is deleted.
    struct Restore {
        ~Restore() {
            platform().pictures.setUploadReply({});
            UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
        }
    } restore;

    ASSERT_TRUE(tapTab(u"设置"_s));
    ASSERT_TRUE(tapAndSettle(u"个人资料"_s));
    ASSERT_TRUE(advanceUntil([&] { return qobject_cast<PrivateInfoController*>(topScreen()) != nullptr; }));
    auto* profile = qobject_cast<PrivateInfoController*>(topScreen());
    // A QImage held by value keeps its pixels when the view is later given another picture.
    const QImage before = profile->imgHead->image();
    ASSERT_TRUE(tapAndSettle(u"头像"_s));
    ASSERT_TRUE(tapAndSettle(u"从手机相册里选择"_s));
    // The picker opens on its albums, read off the main thread; the photo's album shows its name over the
    // profile's "头像" once they are read.
    QWidget* album = nullptr;
    // The profile's own 头像 label contains the same text and may be found first while the picker
    // covers it. Only a label that a tap can reach ends the wait, and the lookup is repeated on
    // each try.
    ASSERT_TRUE(advanceUntil([&] {
        album = person().seeContaining(u"头像"_s);
        return album != nullptr && person().unreachable({album}).isEmpty();
    }));
    picture(u"fault_avatar_albums"_s);
    ASSERT_TRUE(tapAndSettle(album, u"the album"_s));
    ZPAssetView* shownPhoto = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        for (ZPAssetView* view : window()->findChildren<ZPAssetView*>()) {
            if (view->isVisible() && person().unreachable({view}).isEmpty()) {
                shownPhoto = view;
            }
        }
        return shownPhoto != nullptr;
    }));
    ASSERT_TRUE(tapAndSettle(shownPhoto, u"the photo"_s));
    // The confirming button is tapped only if it shows; otherwise the tap on the photo is taken to
    // have been enough.
    if (QWidget* done = person().seeContaining(u"确定"_s)) {
        ASSERT_TRUE(tapAndSettle(done, u"确定"_s));
    }
    ASSERT_TRUE(advanceUntil([&] { return shownHudTexts().contains(u"上传头像失败"_s); }, 20000, 100))
        << shownHudTexts().toStdString();
    picture(u"fault_avatar_failed"_s);
    // Compared only after the failure text has shown, when the refusal has been dealt with.
    // QImage's comparison goes by the pictures' contents, so an equal picture set anew passes too.
    EXPECT_EQ(profile->imgHead->image(), before) << "the picture that failed to upload still shows";
}

TEST_F(DayFaultsTest, TheDataPluginScreenSaysWhenThereAreNone) {
    ASSERT_TRUE(openSetting(u"数据插件"_s));
    // Waits for the progress text to go, so that neither the screen nor the store is read in the
    // middle of loading.
    ASSERT_TRUE(advanceUntil([&] { return shownHudTexts().isEmpty(); }, 20000));
    drain();
    settle();
    const auto plugins =
        agentStore()->main().fetch<PluginDB>(store::key(&PluginDB::category_id) == qint64(6), {});
    // The stored plugins decide what the screen must show, so the test holds with or without any:
    // either the empty text, or each plugin's name and no empty text.
    if (plugins.empty()) {
        EXPECT_TRUE(canUse({person().see(u"暂无相关数据"_s)}, u"fault_data_plugins_empty"_s));
    } else {
        EXPECT_EQ(person().see(u"暂无相关数据"_s), nullptr);
        for (const PluginDB& plugin : plugins) {
            EXPECT_TRUE(person().see(plugin.name.value_or(QString())))
                << plugin.name.value_or(QString()).toStdString();
        }
        picture(u"fault_data_plugins"_s);
    }
}

TEST_F(DayFaultsTest, NoFocusFrameStaysOnTheBackButtonAfterADialogCloses) {
    ASSERT_TRUE(openSetting(u"自动回复"_s));
    QWidget* back = person().see(u"〈 返回"_s);
    ASSERT_TRUE(back);
    // Switching on an empty reply asks for its text in a dialog, which closes with its cancel button.
    QCheckBox* first = nullptr;
    // Takes the first switch that is visible, off and within reach of a tap. One that is on would
    // be turned off instead, which is not the case tried here.
    for (QCheckBox* box : window()->findChildren<QCheckBox*>()) {
        if (!first && box->isVisible() && !box->isChecked() && person().unreachable({box}).isEmpty()) {
            first = box;
        }
    }
    ASSERT_TRUE(first) << "no switch that is off shows";
    ASSERT_TRUE(tapAndSettle(first, u"a reply's switch"_s));
    QWidget* cancel = person().see(u"取消"_s);
    ASSERT_TRUE(cancel) << "no dialog opened";
    person().type(u"草稿"_s);
    ASSERT_TRUE(tapAndSettle(cancel, u"取消"_s));
    EXPECT_EQ(person().see(u"取消"_s), nullptr);
    // When the widget with the focus is hidden, Qt passes the focus on to another one, and the
    // back button can be next in line. It was looked up before the dialog opened, so this is the
    // same button.
    EXPECT_FALSE(back->hasFocus()) << "the back button took the dialog's focus";
    picture(u"fault_no_focus_frame"_s);
}

TEST_F(DayFaultsTest, WithoutASecretServiceTheSignInScreenSaysThePasswordCannotBeKept) {
    // Set before signing out, so that it already holds when the sign-in screen comes up.
    SecretsKept::setInstalledStoreKept(false);
    struct Restore {
        // The setting is static and would otherwise carry over into later tests of the same
        // process. The destructor runs on an early return from an ASSERT too.
        ~Restore() { SecretsKept::setInstalledStoreKept(true); }
    } restore;
    ASSERT_TRUE(openSetting(u"退出登录"_s));
    ASSERT_TRUE(tapAndSettle(u"退出"_s)); // the sheet's confirmation
    ASSERT_TRUE(advanceUntil([&] { return person().see(u"记住密码"_s) != nullptr; }));
    drain();
    settle();
    auto* login = window()->findChild<MVKLoginViewController*>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->isSavePwd(), 0);
    QWidget* note = person().see(u"本机没有密钥服务，无法记住密码"_s);
    EXPECT_TRUE(canUse({note, person().see(u"记住密码"_s)}, u"fault_password_not_kept"_s));
    // The box must refuse the tap: isSavePwd() is 0 before it and has to be 0 after it.
    ASSERT_TRUE(tapAndSettle(u"记住密码"_s));
    EXPECT_EQ(login->isSavePwd(), 0);
}

} // namespace
} // namespace walk
