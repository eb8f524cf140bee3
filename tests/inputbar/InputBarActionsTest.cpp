// The input bar's more-panel actions as the agent meets them: the app signed
// in to the whole local platform, a picture folder made by the test as the
// photo library, a camera the test installs (this machine has none), the bar
// in a small screen standing in for the chat screen.
#include "PictureFolder.h"
#include "ScreenFixture.h"

#include "ChatHost.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "ExternalLib/ZPImagePIcker/CameraPickerController.h"
#include "ExternalLib/ZPImagePIcker/PreviewPhotoShareViewController.h"
#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"
#include "ExternalLib/ZPImagePIcker/ZPImagePickerController.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/UIViewExpand.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "view/InputBar.h"
#include "view/PartnerScreen.h"
#include "view/inputMoreView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The one fake: a camera that hands over the photo it holds.
class FakeCamera : public Camera {
public:
    // Read afresh at each call, so a test can take the camera away halfway through by clearing the
    // flag.
    bool isAvailable() const override { return available; }
    // The callback is dropped, so no live frames ever arrive; a photo comes only from capture.
    void start(std::function<void(const QImage&)>) override {}
    void stop() override {}
    void capture(std::function<void(const QImage&)> done) override {
        // The photo is copied when capture is called and handed over from the event loop, so the
        // callback runs after capture has returned, and a later change to the photo field does not
        // reach a capture already queued.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, photo = photo] { done(photo); }, Qt::QueuedConnection);
    }
    bool available = true;
    QImage photo;
};

// A test calls open() first, which sets host; the helpers that tap, look up presented screens or
// read the bar all go through host. Clicks, simulated time and the local servers come from
// ScreenFixture.
class InputBarActionsTest : public testsupport::ScreenFixture {
protected:
    // The library root and the camera are set before a test opens any screen, so the picker and
    // the camera item find the test's own from the start.
    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setString(PhotoLibrary::kRootKey, folder.root());
        Camera::install(&camera);
    }
    // Puts back what is shared between tests: the installed camera, the network status, scripted
    // replies, the text dialog and the library setting. The base is torn down last because the
    // steps before it still use its environment, platform and clock.
    void TearDown() override {
        // The installed pointer refers to a member of this fixture and must be gone before the
        // fixture is destroyed.
        Camera::install(nullptr);
        environment().reachability.status = Reachability::kViaWiFi;
        platform().services.clearReplies();
        // Screens are dismissed one at a time, with time for each to go; host is asked again on
        // every pass, and a test that opened no chat, or whose chat is already destroyed, skips
        // the loop.
        while (ViewController* shown = host ? host->presentedViewController() : nullptr) {
            shown->dismissViewControllerAnimated(false);
            advance(500);
        }
        // The dialog is one shared object, so if a failed test left it open it would cover the
        // next test's screen.
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        if (host) {
            host->navigationController()->popToRootViewControllerAnimated(false);
            advance(500);
        }
        // The setting lives in the standard defaults, not in the fixture, and would otherwise go
        // on naming this test's folder.
        UserDefaults::standardUserDefaults().removeObjectForKey(PhotoLibrary::kRootKey);
        ScreenFixture::TearDown();
    }

    // Pushes the stand-in chat screen with this test's customer (or a colleague) as partner.
    ChatHost* open(bool colleague = false) {
        // A colleague is built by hand and never stored. A customer has to be known to the client
        // first, so one writes a message and the partner is read back from the store.
        std::optional<UserDB> partner;
        if (colleague) {
            UserDB mate;
            // The pin has the form the store uses, the app id followed by the raw pin: "vu.ruvozi"
            // and "mate01" give "vu.ruvozimate01".
            mate.pin = u"vu.ruvozimate01"_s;
            mate.rawPin = u"mate01"_s;
            mate.appID = u"vu.ruvozi"_s;
            partner = mate;
        } else {
            // This leaves a text message in the conversation before the test begins, which is why
            // sentPictureSizes() filters on the picture flag.
            customer.write(nextMid(), u"text"_s, CustomerSimulator::exampleContent(u"text"_s));
            const QString pin = LogicManager::getAppPin(customer.pin(), kCustomerApp);
            EXPECT_TRUE(
                waitUntil([&] { return agentStore()->main().findFirst(&UserDB::pin, pin).has_value(); }));
            // If the wait above ran out, this is empty: the test is already marked failed, and the
            // host is built without actions.
            partner = agentStore()->main().findFirst(&UserDB::pin, pin);
        }
        auto* made = new ChatHost(partner);
        topScreen()->navigationController()->pushViewController(made, false);
        // Waits for the push to finish, since a click needs the bar on a visible screen.
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == made && made->isVisible(); }));
        host = made;
        return made;
    }
    static qint64 nextMid() {
        // Static, so numbers keep rising across all tests in the process: the first is 990001, and
        // no two customer messages share one.
        static qint64 mid = 990000;
        return ++mid;
    }
    // Opens the more panel and taps the item.
    void tapItem(QWidget*(inputMoreView::*item)) {
        // The panel may still be open from the last action; + would close it.
        if (!host->bar->moreView || !host->bar->moreView->isVisible()) {
            // The panel is null until it is first needed, hence the null check before the
            // visibility check.
            click(host->bar->btnMore);
        }
        // The item is a pointer to member, so one helper serves every entry of the panel; the
        // click goes to the button inside the item's view.
        click(inputMoreView::buttonOf(host->bar->moreView->*item));
        drain();
    }
    // The screen presented over the chat screen, of the type.
    template <class T> T* presented() const {
        // The picker comes wrapped in a navigation controller, so its top screen is the one
        // tested; other screens are tested directly. The result is null when nothing is presented
        // or the type differs, which lets callers use it as a wait condition.
        ViewController* shown = host ? host->presentedViewController() : nullptr;
        if (auto* nav = qobject_cast<NavigationController*>(shown)) {
            return dynamic_cast<T*>(nav->topViewController());
        }
        return dynamic_cast<T*>(shown);
    }
    // The customer's picture messages, oldest first, as their sizes.
    QList<QSize> sentPictureSizes() const {
        const QString pin = LogicManager::getAppPin(customer.pin(), kCustomerApp);
        std::vector<MessageDB> rows =
            agentStore()->main().fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) == pin);
        // Sorted here by row id, so the picking order can be checked whatever order the fetch
        // returns.
        std::sort(rows.begin(), rows.end(),
                  [](const MessageDB& a, const MessageDB& b) { return a.id < b.id; });
        QList<QSize> sizes;
        for (const MessageDB& row : rows) {
            if (row.isPicture.value_or(false)) {
                // A picture row without a stored width or height counts as 0, so it shows up as a
                // wrong size and is not skipped.
                sizes << QSize(int(row.picWidth.value_or(0)), int(row.picHeight.value_or(0)));
            }
        }
        return sizes;
    }
    static QSize reduced(QSize size) {
        // Runs the app's own scaling on a blank image, so the expected size follows the app's
        // rule; only the size matters, never the pixels.
        return InputBar::scaleImage(QImage(size, QImage::Format_RGB32), true).size();
    }
    // The full-screen rendering: the screen's size at two pixels a point.
    static QSize rendering(QSize picture) {
        // On a 375 by 667 screen the box is 750 by 1334, so a 1500 by 2668 picture comes out at
        // exactly 750 by 1334.
        return PhotoLibrary::fittedSize(
            picture, QSize(int(UIViewExpand::screenWidth()), int(UIViewExpand::screenHeight())) * 2);
    }
    FullScreenInputView* dialog() const { return FullScreenInputView::sharedFullScreenInputView(); }
    // Waits until the dialog shows, after the busy indicator has gone.
    bool dialogShown() {
        // Returns false on a timeout, so callers assert it before touching the dialog's fields.
        return waitUntil([&] { return dialog()->isShown(); });
    }
    void enterAndConfirm(const QString& text) {
        QWidget* field = dialog()->inputText;
        click(field);
        // Selects the text already there, so the first key replaces it and the field ends up
        // holding the given text alone.
        Person::keyInto(field, Qt::Key_A, Qt::ControlModifier);
        // Return breaks the line and ends the typing: the next line starts with a click back in.
        const QStringList lines = text.split(u'\n');
        // Return is pressed between lines only: "\n\n" splits into three empty lines and gives two
        // Returns, while text without a break gives none.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            Person::typeKeys(field, lines[i]);
            if (i + 1 < lines.size()) {
                Person::keyInto(field, Qt::Key_Return);
                click(field);
            }
        }
        click(dialog()->btnSend);
        drain();
    }
    // The toast shown now, then let go.
    QString takeToast() {
        // The result of the wait is not checked: with no toast within five seconds the text is
        // empty and the caller's comparison fails.
        waitUntil([] { return !shownHudTexts().isEmpty(); }, 5000);
        const QString text = shownHudTexts();
        // Lets the toast run out, so the next call cannot read this one again.
        advance(3000);
        return text;
    }

    PictureFolder folder;
    FakeCamera camera;
    // Becomes null by itself when a popped screen is destroyed, so the checks in TearDown never
    // follow a dangling pointer.
    QPointer<ChatHost> host;
};

TEST_F(InputBarActionsTest, TheMorePanelShowsTheItemsThatApplyToThePartner) {
    struct Case {
        bool colleague;
        bool remark, invitation;
    };
    // A customer can be given a remark and invited to rate, a colleague neither; the order and
    // goods items stay hidden for both.
    for (const Case& c : {Case{false, true, true}, Case{true, false, false}}) {
        ChatHost* h = open(c.colleague);
        click(h->bar->btnMore);
        inputMoreView* more = h->bar->moreView;
        EXPECT_TRUE(more->picView->isVisible());
        EXPECT_TRUE(more->cameraView->isVisible());
        EXPECT_TRUE(more->translateView->isVisible());
        EXPECT_EQ(more->commentView->isVisible(), c.remark) << c.colleague;
        EXPECT_EQ(more->visitView->isVisible(), c.invitation) << c.colleague;
        EXPECT_FALSE(more->orderView->isVisible());
        EXPECT_FALSE(more->goodsView->isVisible());
        if (!c.colleague) {
            screenshot(u"inputbar-more-customer.png"_s);
        }
        click(inputMoreView::buttonOf(more->translateView));
        // One is right in both rounds, as each round opens a new host with its own counter.
        EXPECT_EQ(h->transfers, 1);
        h->navigationController()->popViewControllerAnimated(false);
        advance(500);
    }
}

TEST_F(InputBarActionsTest, FivePicturesTwoOriginalGoOutInPickingOrderAtTheirSizes) {
    // The first fills a 375 by 667 screen at two pixels a point twice over.
    const QList<QSize> sizes{{1500, 2668}, {900, 800}, {800, 1000}, {700, 900}, {1200, 700}, {640, 480}};
    for (int i = 0; i < sizes.size(); ++i) {
        // Six pictures are made, one more than can be picked, so the limit can be met as well.
        folder.picture("", u"p%1.jpg"_s.arg(i + 1), sizes[i], i + 1);
    }
    ChatHost* h = open();
    // Uploads are counted from here, so any made earlier do not matter.
    const int uploadsBefore = int(platform().pictures.uploads().size());
    tapItem(&inputMoreView::picView);
    ASSERT_TRUE(advanceUntil([&] {
        auto* grid = presented<ZPAssetCollectionViewController>();
        // The sixth cell exists only once the grid has loaded all the pictures, so the clicks
        // below find theirs.
        return grid && grid->assetViewAt(5) != nullptr;
    }));
    auto* grid = presented<ZPAssetCollectionViewController>();
    // Picked in the order p3, p1, p2, p5, p4.
    for (int position : {2, 0, 1, 4, 3}) {
        click(grid->assetViewAt(position));
    }
    EXPECT_EQ(grid->btnOK()->text(), u"发送(5)"_s);
    // The sixth pick is refused with a toast and leaves the five already picked as they were.
    click(grid->assetViewAt(5));
    EXPECT_EQ(takeToast(), u"最多选择5张照片"_s);
    screenshot(u"inputbar-picker-grid.png"_s);

    // In the preview: the first two marked original, the other three picked again clear.
    click(grid->btnPreview());
    advance(500);
    auto* preview = presented<PreviewPhotosViewController>();
    ASSERT_TRUE(preview);
    // Pages follow the picking order: p3, p1, p2, p5, p4. The last three are unpicked first, so
    // that the tap on original applies to p3 and p1 only.
    for (int page : {2, 3, 4}) {
        preview->scrollToPage(page);
        click(preview->isRemoveBtn());
    }
    preview->scrollToPage(0);
    click(preview->isOldBtn());
    // Picked again after the tap, these three do not take the original mark and go out reduced.
    for (int page : {2, 3, 4}) {
        preview->scrollToPage(page);
        click(preview->isRemoveBtn());
    }
    preview->scrollToPage(0);
    EXPECT_TRUE(preview->isOldBtn()->text().startsWith(u"原图("_s));
    screenshot(u"inputbar-picker-preview.png"_s);
    click(preview->btnOK());

    ASSERT_TRUE(advanceUntil([&] { return sentPictureSizes().size() == 5; }, 20000));
    // Original here means the full-screen rendering, not the file's own size; the others are that
    // rendering reduced once more. The order is the picking order, by index 2, 0, 1, 4, 3.
    const QList<QSize> expected{rendering(sizes[2]), rendering(sizes[0]), reduced(rendering(sizes[1])),
                                reduced(rendering(sizes[4])), reduced(rendering(sizes[3]))};
    EXPECT_EQ(sentPictureSizes(), expected);
    EXPECT_EQ(h->presentedViewController(), nullptr);
    // Waited for separately, because a message row can be in the store before its picture has
    // reached the server.
    ASSERT_TRUE(
        advanceUntil([&] { return platform().pictures.uploads().size() == uploadsBefore + 5; }, 20000));
    // QSize has no ordering of its own; width decides, then height.
    const auto bySize = [](QSize a, QSize b) {
        return a.width() != b.width() ? a.width() < b.width() : a.height() < b.height();
    };
    QList<QSize> uploaded;
    for (const auto& upload : platform().pictures.uploads().mid(uploadsBefore)) {
        // Decodes the bytes the server received, so the check covers the picture itself and not
        // just the size written in the message row.
        uploaded << QImage::fromData(upload.picture).size();
    }
    // Both lists are sorted, so the uploads may finish in any order.
    std::sort(uploaded.begin(), uploaded.end(), bySize);
    QList<QSize> wanted = expected;
    std::sort(wanted.begin(), wanted.end(), bySize);
    EXPECT_EQ(uploaded, wanted);
    EXPECT_TRUE(uploaded.contains(QSize(750, 1334))) << "the original of the 1500 by 2668 picture";
}

TEST_F(InputBarActionsTest, CancellingThePickerSendsNothingAndLeavesTheMode) {
    folder.picture("", "p1.jpg", {400, 300}, 1);
    ChatHost* h = open();
    tapItem(&inputMoreView::picView);
    ASSERT_TRUE(advanceUntil([&] { return presented<ZPAssetCollectionViewController>() != nullptr; }));
    advance(500);
    // One picture is picked before leaving, so there is something that could wrongly be sent.
    click(presented<ZPAssetCollectionViewController>()->assetViewAt(0));
    click(presented<ZPAssetCollectionViewController>()->rightBarItem());
    ASSERT_TRUE(advanceUntil([&] { return h->presentedViewController() == nullptr; }));
    drain();
    EXPECT_TRUE(sentPictureSizes().isEmpty());
    // The bar is still in the panel's mode, as it was before the picker opened.
    EXPECT_EQ(h->bar->currentInputMode(), InputBarState::More);
}

TEST_F(InputBarActionsTest, ACameraPhotoGoesOriginalWhenItFitsElseReducedUnlessTicked) {
    // tick says whether the test taps the original box; original says whether the photo should
    // arrive at its full size.
    struct Case {
        QSize photo;
        bool tick;
        bool original;
    };
    ChatHost* h = open();
    QList<QSize> expected;
    // 300 by 400 fits the preview's width and goes as it is; 1500 by 1000 is wider and is reduced,
    // unless the box is ticked, when it goes at 1500 by 1000.
    for (const Case& c :
         {Case{{300, 400}, false, true}, Case{{1500, 1000}, false, false}, Case{{1500, 1000}, true, true}}) {
        // Set before the shutter is tapped, because capture copies the photo at that moment.
        camera.photo = QImage(c.photo, QImage::Format_RGB32);
        camera.photo.fill(Qt::darkCyan);
        tapItem(&inputMoreView::cameraView);
        ASSERT_TRUE(advanceUntil([&] {
            auto* screen = presented<CameraPickerController>();
            // Being presented is not enough; the screen must have finished appearing before it is
            // tapped.
            return screen && screen->isAppeared();
        }));
        click(presented<CameraPickerController>()->btnTake());
        ASSERT_TRUE(advanceUntil([&] {
            auto* shown = presented<PreviewPhotoShareViewController>();
            return shown && shown->isAppeared();
        }));
        auto* preview = presented<PreviewPhotoShareViewController>();
        // The box starts ticked exactly when the photo is no wider than the preview, which is why
        // the first case needs no tap.
        EXPECT_EQ(preview->isOldBtn()->isChecked(), c.photo.width() <= preview->width()) << c.photo.width();
        if (c.tick) {
            click(preview->isOldBtn());
            screenshot(u"inputbar-camera-preview.png"_s);
        }
        // A double click while the preview goes away sends the photo once.
        click(preview->btnOK());
        click(preview->btnOK());
        ASSERT_TRUE(advanceUntil([&] { return h->presentedViewController() == nullptr; }));
        expected << (c.original ? c.photo : reduced(c.photo));
        // Each photo's message is waited for before the next is taken, which keeps the stored
        // order equal to the order of the cases.
        ASSERT_TRUE(advanceUntil([&] { return sentPictureSizes().size() == expected.size(); }, 10000));
    }
    // Gives a late duplicate from the double clicks time to appear before the final comparison.
    advance(1000);
    drain();
    EXPECT_EQ(sentPictureSizes(), expected);

    // Without a camera the item does nothing.
    camera.available = false;
    tapItem(&inputMoreView::cameraView);
    advance(500);
    EXPECT_EQ(h->presentedViewController(), nullptr);
}

TEST_F(InputBarActionsTest, TheRemarkIsReadCheckedAndSaved) {
    ChatHost* h = open();
    tapItem(&inputMoreView::commentView);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialog()->title->text(), u"备注"_s);
    EXPECT_EQ(dialog()->inputText->toPlainText(), QString());
    // Opening the dialog takes the bar out of the panel's mode.
    EXPECT_EQ(h->bar->currentInputMode(), InputBarState::None);

    // Too long and blank are refused with the dialog kept; 200 characters are saved.
    enterAndConfirm(QString(201, u'备'));
    EXPECT_EQ(takeToast(), u"备注数不能超过200字"_s);
    EXPECT_TRUE(dialog()->isShown());
    enterAndConfirm(u"  \t "_s);
    EXPECT_EQ(takeToast(), u"无效备注"_s);
    EXPECT_TRUE(dialog()->isShown());
    // While the dialog is open its backdrop keeps the bar's field out of reach, and the bar stays put.
    EXPECT_NONFATAL_FAILURE(click(h->bar->textInput), "is covered by");
    drain();
    EXPECT_EQ(h->bar->currentInputMode(), InputBarState::None);
    click(dialog()->inputText);
    screenshot(u"inputbar-remark-dialog.png"_s);
    // 199 characters and the "!" make exactly 200, the longest remark accepted.
    const QString remark = QString(199, u'注') + u"!"_s;
    enterAndConfirm(remark);
    EXPECT_FALSE(dialog()->isShown());
    EXPECT_EQ(takeToast(), u"备注成功"_s);

    // The stored remark fills the next dialog; line breaks alone are saved.
    tapItem(&inputMoreView::commentView);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialog()->inputText->toPlainText(), remark);
    enterAndConfirm(u"\n\n"_s);
    EXPECT_EQ(takeToast(), u"备注成功"_s);
    tapItem(&inputMoreView::commentView);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialog()->inputText->toPlainText(), u"\n\n"_s);

    // A reply whose code is not 1 is a failure.
    platform().services.setReply(u"/httpApi/customer/api"_s, R"({"code":0,"msg":"busy"})");
    enterAndConfirm(u"新备注"_s);
    EXPECT_EQ(takeToast(), u"备注失败"_s);
    // With the dialog closed the bar follows the keyboard again.
    h->bar->textInput->clearFocus();
    // Qt sends a focus-in only to a field that does not have the focus, so the focus is dropped
    // first to make this click a real change.
    click(h->bar->textInput);
    EXPECT_EQ(h->bar->currentInputMode(), InputBarState::Keyboard);
}

// A text dialog takes the keys as it opens: the agent types at once, without clicking into the field
// first, after the text it holds; what he typed is what is saved or sent.
TEST_F(InputBarActionsTest, TheRemarkAndTheInvitationTakeTheKeysAsTheyOpen) {
    open();
    Person person(window());
    // Read before any invitation is sent, since sending one changes the remembered text.
    const QString invitation = UserDefaulManager::getLastVisitMessage();
    const struct {
        const char* name;
        QWidget* inputMoreView::*item;
        QString typed;
        QString holds; // what the field holds as it opens
        QString becomes;
    } rows[] = {
        {"a first remark", &inputMoreView::commentView, u"老客户"_s, QString(), u"老客户"_s},
        {"more of the remark", &inputMoreView::commentView, u"，爱买水果"_s, u"老客户"_s,
         u"老客户，爱买水果"_s},
        {"the invitation", &inputMoreView::visitView, u"，谢谢"_s, invitation, invitation + u"，谢谢"_s},
    };
    // The rows depend on their order: the second opens with the remark the first one saved.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype invitations = platform().messageServer.received(u"chat_invite_evaluate"_s).size();
        tapItem(row.item);
        ASSERT_TRUE(dialogShown());
        drain();
        EXPECT_EQ(dialog()->inputText->toPlainText().toStdString(), row.holds.toStdString());
        // Typed with no click on the field, so the keys arrive only if the dialog took the focus
        // by itself, with the cursor after the existing text.
        person.type(row.typed);
        EXPECT_EQ(dialog()->inputText->toPlainText().toStdString(), row.becomes.toStdString());
        click(dialog()->btnSend);
        drain();
        EXPECT_FALSE(dialog()->isShown());
        // A saved remark is confirmed by its toast; an invitation is checked below by what the
        // message server received.
        if (row.item == &inputMoreView::commentView) {
            EXPECT_EQ(takeToast(), u"备注成功"_s);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] {
            return platform().messageServer.received(u"chat_invite_evaluate"_s).size() == invitations + 1;
        }));
        const QJsonObject body =
            platform().messageServer.received(u"chat_invite_evaluate"_s).last().value("body").toObject();
        EXPECT_EQ(body.value("msg").toString().toStdString(), row.becomes.toStdString());
    }
}

TEST_F(InputBarActionsTest, TheInvitationNeedsANetworkAndRemembersItsText) {
    ChatHost* h = open();
    // Without a network the tap ends in a toast and the dialog never opens.
    environment().reachability.status = Reachability::kNotReachable;
    tapItem(&inputMoreView::visitView);
    EXPECT_EQ(takeToast(), u"请检查网络"_s);
    EXPECT_FALSE(dialog()->isShown());
    environment().reachability.status = Reachability::kViaWiFi;

    tapItem(&inputMoreView::visitView);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialog()->title->text(), u"邀评语"_s);
    EXPECT_EQ(dialog()->inputText->toPlainText(), UserDefaulManager::getLastVisitMessage());
    enterAndConfirm(u"   "_s);
    EXPECT_EQ(takeToast(), u"邀评语无效"_s);
    // Typed into the same dialog, which the refused blank text left open.
    enterAndConfirm(QString(201, u'评'));
    EXPECT_EQ(takeToast(), u"邀评字数不可超过200"_s);
    const QString text = u"亲，请为本次服务打分"_s;
    const int before = int(platform().messageServer.received(u"chat_invite_evaluate"_s).size());
    enterAndConfirm(text);
    ASSERT_TRUE(waitUntil(
        [&] { return platform().messageServer.received(u"chat_invite_evaluate"_s).size() == before + 1; }));
    const QJsonObject body =
        platform().messageServer.received(u"chat_invite_evaluate"_s).last().value("body").toObject();
    EXPECT_EQ(body.value("msg").toString(), text);
    // The request carries the customer's plain pin, not the one joined with the app id that the
    // store uses.
    EXPECT_EQ(body.value("customer").toString(), customer.pin());

    // Kept in the settings file: another chat, and the next start, open with it.
    EXPECT_EQ(UserDefaults(UserDefaults::standardUserDefaults().filePath()).stringForKey(u"kVisitMessage"_s),
              text);
    h->navigationController()->popViewControllerAnimated(false);
    advance(500);
    // A new host for the same customer, so the text cannot come from the old bar.
    open();
    tapItem(&inputMoreView::visitView);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialog()->inputText->toPlainText(), text);
}

// Escape leaves the remark and the invitation dialogs as their "取消" does, whether the text cursor is in
// the field or not: nothing is saved or sent, and the bar follows the keyboard again.
TEST_F(InputBarActionsTest, EscapeLeavesTheRemarkAndTheInvitationAsTheirCancelDoes) {
    ChatHost* h = open();
    const struct {
        const char* name;
        QWidget* inputMoreView::*item;
        QString title;
        bool typing;
    } rows[] = {
        {"remark", &inputMoreView::commentView, u"备注"_s, false},
        {"remark, typing in it", &inputMoreView::commentView, u"备注"_s, true},
        {"invitation", &inputMoreView::visitView, u"邀评语"_s, false},
        {"invitation, typing in it", &inputMoreView::visitView, u"邀评语"_s, true},
    };
    Person person(window());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tapItem(row.item);
        ASSERT_TRUE(dialogShown());
        ASSERT_EQ(dialog()->title->text(), row.title);
        drain();
        // Counted once the dialog is up and pending work is done, so anything sent by opening it
        // is already included.
        const qsizetype remarks = platform().services.received(u"/httpApi/customer/api"_s).size();
        const qsizetype invitations = platform().messageServer.received(u"chat_invite_evaluate"_s).size();
        if (row.typing) {
            // Text is entered in half the rows, so Escape is tried with something unsaved in the
            // field.
            typeText(dialog()->inputText, u"不发了"_s);
        }
        person.press(Qt::Key_Escape);
        drain();
        EXPECT_FALSE(dialog()->isShown());
        EXPECT_FALSE(person.see(row.title));
        // Leaves time for a delayed request or toast, which the checks below would catch.
        advance(1000);
        drain();
        EXPECT_EQ(platform().services.received(u"/httpApi/customer/api"_s).size(), remarks);
        EXPECT_EQ(platform().messageServer.received(u"chat_invite_evaluate"_s).size(), invitations);
        EXPECT_TRUE(shownHudTexts().isEmpty()) << shownHudTexts().toStdString();
        click(h->bar->textInput);
        EXPECT_EQ(h->bar->currentInputMode(), InputBarState::Keyboard);
        // Takes the bar back out of keyboard mode, so the next row starts as the first did.
        h->bar->restState();
        drain();
    }
}

TEST_F(InputBarActionsTest, OrdersAndGoodsOpenTheirScreensForThePartner) {
    ChatHost* h = open();
    // The actions are called directly, as the panel keeps its order and goods items hidden.
    for (auto [action, title] :
         {std::pair{&InputBar::tapOrder, u"订单列表"_s}, std::pair{&InputBar::tapGoods, u"推荐商品"_s}}) {
        (h->bar->*action)();
        ASSERT_TRUE(advanceUntil([&] { return topScreen() != h; }));
        advance(500);
        EXPECT_EQ(topScreen()->title(), title);
        EXPECT_NE(dynamic_cast<PartnerScreen*>(topScreen()), nullptr);
        // The chat must be on top again before the next round, or that round's wait would be met
        // at once by the old screen.
        h->navigationController()->popViewControllerAnimated(false);
        advance(500);
    }
}

} // namespace
