/*
 * Checks what a message row reports about how it is to be shown: download status, picture and text
 * sizes, row heights, drawn text, sender, goods links and tips. The fixture opens a store with two
 * users and installs a fake text measurer as the shared one, so sizes do not depend on fonts.
 * Tests build messages with received() or sent(), set the fields that matter and compare the
 * results with fixed numbers. Most rows are never saved; those that get tips are inserted first.
 */
#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/TextMeasurer.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Utility/FaceHelper.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Text is as wide as the room it gets and one 17-point line high; big faces are 200 x 100.
class FakeMeasurer : public TextMeasurer {
public:
    qreal screenWidth() const override { return 320; }
    // Returns the full width it is offered, so a test can read from a size how much room the row
    // gave its text. The height depends only on the number of paragraphs, never on wrapping.
    QSizeF boundingSize(QTextDocument& text, qreal width) const override {
        lastWidth = width;
        return QSizeF(width, 17 * text.blockCount());
    }
    QSizeF imageSize(const QString&) const override { return QSizeF(200, 100); }
    mutable qreal lastWidth = 0;
};

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The shared measurer is a plain pointer to a member of this fixture, so TearDown has to
        // clear it before the fixture is destroyed.
        TextMeasurer::setShared(&measurer_);
        store_ = store::Store::open(dir_.filePath("p.s"), UserStore::schema()).store;
        ASSERT_TRUE(store_);
        me_.pin = QStringLiteral("vu.ruvoziagent");
        customer_.pin = QStringLiteral("waimaibuyer");
        customer_.nick = QStringLiteral("买家");
        // Both users are saved before any test builds a message, because the references in
        // received() and sent() are made from these saved rows.
        EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
            w.insert(me_);
            w.insert(customer_);
        }));
    }
    void TearDown() override { TextMeasurer::setShared(nullptr); }

    // Builds an unsaved row from the customer to me. The chat belongs to the customer in both
    // directions, so sent() swaps only the sender and the receiver.
    MessageDB received(const QString& text = QString()) const {
        MessageDB m;
        m.msgContent = text;
        m.sender = store::refTo(customer_);
        m.toUser = store::refTo(me_);
        m.showOwner = store::refTo(customer_);
        return m;
    }
    MessageDB sent(const QString& text = QString()) const {
        MessageDB m = received(text);
        m.sender = store::refTo(me_);
        m.toUser = store::refTo(customer_);
        return m;
    }
    // The file is named after its size, such as 50x1000.png, so asking for the same size twice
    // writes the same file again.
    QString picture(int w, int h) {
        const QString path = dir_.filePath(QStringLiteral("%1x%2.png").arg(w).arg(h));
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        return path;
    }
    store::Context& ctx() { return store_->main(); }

    // Declared before store_, so the store is released before its folder is deleted.
    QTemporaryDir dir_;
    FakeMeasurer measurer_;
    std::shared_ptr<store::Store> store_;
    UserDB me_;
    UserDB customer_;
};

TEST_F(PresentationTest, MediaStatusFollowsTheFileTheSendStateAndTheDownloads) {
    const QString file = picture(10, 10);
    struct Case {
        const char* what;
        QString path;
        qint64 sendState;
        qint64 downloads;
        int picture;
        int voice;
    };
    // An existing file gives status 0 even while the send state is 1. Without a file, send state 1
    // means loading; otherwise the download count separates a picture never fetched (2) from one
    // that was tried (3). Voice knows only loading or not.
    const Case cases[] = {
        {"file present", file, 1, 0, 0, 0},
        {"loading", dir_.filePath("none.png"), 1, 1, 1, 1},
        {"never downloaded", QString(), 0, 0, 2, 0},
        {"download tried, no file", dir_.filePath("none.png"), 0, 2, 3, 0},
    };
    for (const Case& c : cases) {
        MessageDB m = received();
        // An empty path in the table stands for a row with no path at all.
        m.filePath = c.path.isEmpty() ? std::optional<QString>() : c.path;
        m.sendState = c.sendState;
        m.downloadNumber = c.downloads;
        EXPECT_EQ(m.getPictureStatus(), c.picture) << c.what;
        EXPECT_EQ(m.getVoiceStatus(), c.voice) << c.what;
    }
}

TEST_F(PresentationTest, PictureSizesFitTheScreenAndOwnPicturesAreAtLeast80High) {
    struct Case {
        const char* what;
        bool own;
        int w, h;
        bool edit;
        QSizeF size;
    };
    // The width limit is 174, or 136 in edit mode, and the tall case ends at a height of 100. A
    // 1000 x 50 picture scales to 174 x 8.7; for an own message the height is then raised to 80
    // while the width stays. The 50 x 1000 picture becomes 5 x 100.
    const Case cases[] = {
        {"own wide", true, 1000, 50, false, QSizeF(174, 80)},
        {"own tall", true, 50, 1000, false, QSizeF(5, 100)},
        {"received wide", false, 1000, 50, false, QSizeF(174, 8.7)},
        {"received wide in edit mode", false, 1000, 50, true, QSizeF(136, 6.8)},
    };
    for (const Case& c : cases) {
        MessageDB m = c.own ? sent() : received();
        m.isPicture = true;
        m.filePath = picture(c.w, c.h);
        const QSizeF size = m.getImageSize(ctx(), c.edit);
        EXPECT_NEAR(size.width(), c.size.width(), 0.01) << c.what;
        EXPECT_NEAR(size.height(), c.size.height(), 0.01) << c.what;
    }
    // A picture without a file takes no room.
    MessageDB missing = sent();
    missing.isPicture = true;
    EXPECT_EQ(missing.getImageSize(ctx(), false), QSizeF(0, 0));
}

TEST_F(PresentationTest, RowHeightsByKind) {
    MessageDB downloading = received();
    downloading.isPicture = true;
    downloading.sendState = 1;
    EXPECT_EQ(downloading.getHeight(ctx(), false), 130);
    // Marking the row as transferred makes it show a name, which adds 20 to the height.
    downloading.isTransferMsg = 1;
    EXPECT_EQ(downloading.getHeight(ctx(), false), 150) << "with the sender's name";

    MessageDB shown = received();
    shown.isPicture = true;
    shown.filePath = picture(50, 1000);
    EXPECT_EQ(shown.getHeight(ctx(), false), 140);

    MessageDB voice = received();
    voice.isVoice = true;
    EXPECT_EQ(voice.getHeight(ctx(), false), 60);

    // A goods link gets a fixed card height instead of that of its text; the words before it and
    // the query after it make no difference.
    MessageDB link = received(QStringLiteral("see http://item.vuduv.example/123456.html?from=chat"));
    EXPECT_EQ(link.getHeight(ctx(), false), 104);

    MessageDB text = received(QStringLiteral("hi"));
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) { w.insert(text); }));
    // The 17-point line is raised to 40, and 20 more around it make 60.
    EXPECT_EQ(text.getHeight(ctx(), false), 60) << "one line is below the 40-point minimum";
    MessageTipDB tip;
    tip.tipContent = QStringLiteral("tip");
    tip.level = 1;
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) { text.addTipDB(w, tip); }));
    // The same object is measured again after the tip was saved, so the height has to follow the
    // stored tips and cannot be kept from the first call.
    EXPECT_EQ(text.getHeight(ctx(), false), 60 + 15 + 25 + 8);
}

TEST_F(PresentationTest, AFailedTextIsMeasuredNarrowerAndBigFacesScaleDown) {
    MessageDB m = sent(QStringLiteral("a long enough text"));
    m.sendState = 0;
    // The fake measurer hands back the width it was offered, so the difference below is exactly
    // the room a failed message gives up.
    const qreal sentWidth = m.getContentSize(ctx()).width();
    m.sendState = 2;
    EXPECT_EQ(sentWidth - m.getContentSize(ctx()).width(), 25);

    // The whole text is one big face code, which makes the row a big face instead of a text with a
    // picture in it.
    MessageDB big = received(FaceHelper::sharedFaceHelper().bigFace().first());
    ASSERT_TRUE(big.isBigFace());
    EXPECT_EQ(big.getContentSize(ctx()), QSizeF(100, 70));
}

TEST_F(PresentationTest, ShakeAndFaceCodesInBubblesSummariesAndDrafts) {
    // Holds the shake code twice and one face code of each length, so one text shows which codes
    // each kind of display replaces.
    const QString text = QStringLiteral("#A_ and #A_ #E-爱心 #E-s73");
    const QString bubble = received(text).generateContentAttributedString(ctx())->toPlainText();
    // Only the shake code at the start becomes the sentence with the sender's nick; the second one
    // stays as typed.
    EXPECT_TRUE(bubble.startsWith(QStringLiteral("买家发送了一个震屏 and #A_ "))) << bubble.toStdString();
    EXPECT_FALSE(bubble.contains(QStringLiteral("#E-"))) << "both face lengths drawn in a bubble";
    // A drawn face takes one object replacement character in the plain text, so two faces give
    // two.
    EXPECT_EQ(bubble.count(QChar::ObjectReplacementCharacter), 2);

    const QString summary = received(text).generateChatListDescAttributesString()->toPlainText();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("#A_ and #A_ "))) << "a summary keeps the shake code";

    LastMessageDB session;
    session.draftContent = QStringLiteral("#E-爱心 #E-s73");
    const QString draft = session.generateContentAttributedString()->toPlainText();
    EXPECT_EQ(draft, QString(QChar::ObjectReplacementCharacter) + QStringLiteral(" #E-s73"))
        << "a draft draws only the short codes";
}

TEST_F(PresentationTest, WhoSentARowAndWhetherItIsAGoodsLink) {
    EXPECT_TRUE(sent().sendByMyself(ctx()));
    EXPECT_FALSE(received().sendByMyself(ctx()));
    MessageDB note = sent();
    note.isTransferMsg = 1;
    EXPECT_FALSE(note.sendByMyself(ctx()));
    EXPECT_TRUE(note.showName());
    note.isTransferMsg = 2;
    EXPECT_TRUE(note.sendByMyself(ctx()));

    // isQwLinkModel measures rows (http only); hasGoodsLink decides the goods card (http or https, either
    // case of the scheme's first letter).
    struct Case {
        QString text;
        bool measured;
        bool card;
    };
    // The refused links each break one rule: the scheme may vary only in its first letter, the
    // page name must be digits, the dot after item is a real dot and not any character, and the
    // host must match.
    for (const Case& c : {Case{"http://item.vuduv.example/100200.html", true, true},
                          Case{"look: http://item.vuduv.example/7.html#top?a=b&c=%20", true, true},
                          Case{"https://item.vuduv.example/7.html", false, true},
                          Case{"Http://item.vuduv.example/7.html", false, true},
                          Case{"see Https://item.vuduv.example/7.html?x=1", false, true},
                          Case{"HTTP://item.vuduv.example/7.html", false, false},
                          Case{"ftp://item.vuduv.example/7.html", false, false},
                          Case{"http://item.vuduv.example/abc.html", false, false},
                          Case{"https://itemxvuduv.example/7.html", false, false},
                          Case{"http://other.example/7.html", false, false}}) {
        EXPECT_EQ(received(c.text).isQwLinkModel(), c.measured) << c.text.toStdString();
        EXPECT_EQ(received(c.text).hasGoodsLink(), c.card) << c.text.toStdString();
    }
}

TEST_F(PresentationTest, ARowShowsItsHighestTip) {
    MessageDB m = received(QStringLiteral("x"));
    // The highest level is added in the middle, so taking the first or the last tip would fail.
    MessageTipDB low, high, lower;
    low.level = 1;
    low.tipContent = QStringLiteral("low");
    high.level = 5;
    high.tipContent = QStringLiteral("high");
    lower.level = 2;
    lower.tipContent = QStringLiteral("lower");
    EXPECT_TRUE(store_->write([&](store::WriteContext& w) {
        // The message is inserted before its tips, so they are attached to a row that is already
        // saved.
        w.insert(m);
        m.addTipDB(w, low);
        m.addTipDB(w, high);
        m.addTipDB(w, lower);
    }));
    EXPECT_EQ(m.showTip(ctx())->tipContent, QStringLiteral("high"));
    EXPECT_EQ(m.generateTipsAttributedString(ctx())->toPlainText(), QStringLiteral("high"));
}

} // namespace
