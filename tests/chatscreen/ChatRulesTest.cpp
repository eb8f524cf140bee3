// The chat screen's rules, checked without a window.
#include "presenter/chat/ChatRules.h"

#include "UI_Extensions/LinkOpener.h"
#include "Utility/LongText.h"

#include <gtest/gtest.h>

using namespace ChatRules;
using namespace Qt::StringLiterals;

namespace {

// The tests pass literal inputs to the chat's rule functions and compare each answer with one
// worked out by hand, so they need no window, store or server. Related cases sit in tables, and
// the loops stream the input or its index, so that a failure names its row. Each test stands
// alone, and only PullDetector carries state from one call to the next, which makes the order of
// calls part of its test.
TEST(ChatRulesTest, PresenceTextsByPresenceAndClientType) {
    struct Case {
        qint64 presence;
        std::optional<QString> mate;
        QString client;
    };
    // The two functions part ways on 2, 4, 5 and 7. For a colleague, 2, 5 and 7 give no text at
    // all, which is not the same as an offline text: the caller can keep the label it already
    // shows. A customer always gets some text here, with 5 and 7 falling back to the offline one.
    const Case cases[] = {
        {0, QStringLiteral("离线"), QStringLiteral("离线")},
        {1, QStringLiteral("在线"), QStringLiteral("在线")},
        {2, std::nullopt, QStringLiteral("忙碌")},
        {3, QStringLiteral("挂起"), QStringLiteral("挂起")},
        {4, QStringLiteral("挂起"), QStringLiteral("请勿打扰")},
        {5, std::nullopt, QStringLiteral("离线")},
        {6, QStringLiteral("离开"), QStringLiteral("离开")},
        {7, std::nullopt, QStringLiteral("离线")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mateStatusText(c.presence), c.mate) << c.presence;
        EXPECT_EQ(clientStatusText(c.presence), c.client) << c.presence;
    }

    struct Label {
        qint64 presence;
        QString ct;
        QString shown;
    };
    // Known client types put a prefix before the status: android and ios share one, and comet
    // becomes WEB. An unknown type such as tv leaves the status bare, and so does the offline
    // text, whatever the client.
    const Label labels[] = {
        {1, QStringLiteral("android"), QStringLiteral("手机在线")},
        {1, QStringLiteral("ios"), QStringLiteral("手机在线")},
        {6, QStringLiteral("pc"), QStringLiteral("PC离开")},
        {2, QStringLiteral("comet"), QStringLiteral("WEB忙碌")},
        {1, QStringLiteral("tv"), QStringLiteral("在线")},
        {0, QStringLiteral("android"), QStringLiteral("离线")},
        {5, QStringLiteral("pc"), QStringLiteral("离线")},
    };
    for (const Label& l : labels) {
        // The label is built from the text of the first call, not from the number. Presence 5
        // therefore becomes the offline text first and gets no PC prefix.
        EXPECT_EQ(clientStatusLabel(clientStatusText(l.presence), l.ct), l.shown)
            << l.presence << " " << l.ct.toStdString();
    }
}

TEST(ChatRulesTest, CellKindOfEveryMessage) {
    struct Case {
        MessageFacts facts;
        CellKind kind;
    };
    // The arguments are positional and must keep the field order of MessageFacts; swapping two of
    // the bools would still compile.
    auto facts = [](bool tip, bool mine, bool pic, bool voice, bool extend, bool chatInfo,
                    const char* order) {
        return MessageFacts{tip, mine, pic, voice, extend, chatInfo, QString::fromUtf8(order)};
    };
    // Rows with several facts set pin down precedence. The first is a tip, a picture and an order
    // at once, and the tip wins. With both extend and chatInfo set, the order number decides
    // between the cards, and one made only of spaces counts as none. Extend alone means a link.
    // Cards have one kind for both sides, while texts, links and pictures have one for each.
    const Case cases[] = {
        {facts(true, true, true, false, true, true, "1"), CellKind::TransferTip},
        {facts(false, true, true, false, false, false, ""), CellKind::SenderImage},
        // The agent's own clip (history, another client) gets the received voice row.
        {facts(false, true, false, true, false, false, ""), CellKind::RecverVoice},
        {facts(false, true, false, false, true, true, "9001"), CellKind::OrderCard},
        {facts(false, true, false, false, true, true, "  "), CellKind::GoodsCard},
        {facts(false, true, false, false, true, false, ""), CellKind::SenderLink},
        {facts(false, true, false, false, false, false, ""), CellKind::SenderText},
        {facts(false, false, true, false, false, false, ""), CellKind::RecverImage},
        {facts(false, false, false, true, false, false, ""), CellKind::RecverVoice},
        {facts(false, false, false, false, true, true, "9001"), CellKind::OrderCard},
        {facts(false, false, false, false, true, true, ""), CellKind::GoodsCard},
        {facts(false, false, false, false, true, false, ""), CellKind::RecverLink},
        {facts(false, false, false, false, false, false, ""), CellKind::RecverText},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cellKind(cases[i].facts), cases[i].kind) << i;
    }
    EXPECT_EQ(cellIdentifier(CellKind::RecverVoice), QStringLiteral("ChatRecverVoiceCell"));
    // The identifier is matched letter for letter, "Recommand" included, so respelling it on one
    // side alone fails here.
    EXPECT_EQ(cellIdentifier(CellKind::GoodsCard), QStringLiteral("ChatRecommandGoodsTableViewCell"));
}

TEST(ChatRulesTest, TimeLinesFromHalfAnHourApart) {
    const QDateTime first = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The first row has no predecessor, so an invalid date stands in for the previous time.
    EXPECT_TRUE(showsTimeLine(0, false, first, QDateTime()));
    EXPECT_TRUE(showsTimeLine(0, true, first, QDateTime())); // a tip as the first row
    EXPECT_FALSE(showsTimeLine(1, false, first.addSecs(1799), first));
    // This is 100 ms short of half an hour. Rounding to whole seconds would make it 1800 and
    // wrongly show a line.
    EXPECT_FALSE(showsTimeLine(1, false, first.addMSecs(1'799'900), first));
    EXPECT_TRUE(showsTimeLine(1, false, first.addSecs(1800), first));
    EXPECT_FALSE(showsTimeLine(1, true, first.addSecs(7200), first)); // a tip further down never
}

TEST(ChatRulesTest, HeaderNameIsCentredAndCutToTheTitle) {
    // Title view 265 wide (a 375-point screen less 110).
    const HeaderLayout shortName = headerLayout(47, 265);
    // The name gets 3 more than its measured text: 47 + 3 = 50.
    EXPECT_DOUBLE_EQ(shortName.nameWidth, 50);
    // What is left after the name and the fixed 10 + 8 is halved: 197 / 2 = 98.5, which puts the
    // name at 116.5.
    EXPECT_DOUBLE_EQ(shortName.statusLeft, (265 - 10 - 8 - 50) / 2.0);
    EXPECT_DOUBLE_EQ(shortName.nameLeft, shortName.statusLeft + 18);
    const HeaderLayout longName = headerLayout(400, 265);
    // 265 - 18 = 247 is the most a name can take, which leaves nothing to centre and puts the
    // status at 0.
    EXPECT_DOUBLE_EQ(longName.nameWidth, 247);
    EXPECT_DOUBLE_EQ(longName.statusLeft, 0);
}

TEST(ChatRulesTest, APullLoadsOnlyBelowTheThresholdWhileMovingDown) {
    // One detector takes all six offsets in turn, and each answer depends on the offset before it,
    // so these calls can't be reordered.
    PullDetector pull;
    EXPECT_FALSE(pull.scrolled(-30, false));
    EXPECT_FALSE(pull.scrolled(-69.0, false)); // exactly at the threshold
    EXPECT_TRUE(pull.scrolled(-70, false));
    EXPECT_FALSE(pull.scrolled(-80, true));  // a load is running
    // The offset seen during the load was remembered although that call answered false; otherwise
    // -80 would count as a new pull here.
    EXPECT_FALSE(pull.scrolled(-80, false)); // unchanged offset: not pulled
    EXPECT_FALSE(pull.scrolled(-75, false)); // moving up, however far below

    // A pull that began during a load can still start one afterwards, as soon as the offset moves
    // further down, here by a single point.
    PullDetector again;
    EXPECT_FALSE(again.scrolled(-100, true));
    EXPECT_TRUE(again.scrolled(-101, false));
}

TEST(ChatRulesTest, OffsetsOfStoredMessagesForAHistoryRequest) {
    EXPECT_EQ(existMidText(std::nullopt, {0, 0, 0}), QStringLiteral("0,0,0"));
    EXPECT_EQ(existMidText(std::nullopt, {}), QString());
    // Each stored number is given as its distance below the base: 5000 - 4990 = 10 and 5000 - 4980
    // = 20.
    EXPECT_EQ(existMidText(5000, {4990, 4980}), QStringLiteral("10,20"));
}

TEST(ChatRulesTest, PricesVoiceBubblesAndLinks) {
    EXPECT_EQ(decodedPriceString(QStringLiteral("&yen;59.00")), QStringLiteral("¥59.00"));
    EXPECT_EQ(decodedPriceString(QStringLiteral("59.00")), QStringLiteral("59.00"));

    // On a 375-point screen: 6 s is the minimum, 30 s 100, 60 s 200; longer clips stop at the row's width.
    EXPECT_DOUBLE_EQ(voiceBubbleLength(6, 375), 50);
    EXPECT_DOUBLE_EQ(voiceBubbleLength(30, 375), 100);
    EXPECT_DOUBLE_EQ(voiceBubbleLength(60, 375), 200);
    // At the rate of the two lengths above, 90 s would come to 300, so 260 is the cap at work.
    EXPECT_DOUBLE_EQ(voiceBubbleLength(90, 375), 260);
    // The frames repeat every three seconds in the order 0, 2, 1, so second 3 starts again at 0.
    const int frames[] = {0, 2, 1, 0, 2};
    for (int second = 0; second < 5; ++second) {
        EXPECT_EQ(voiceFrameIndex(second), frames[second]) << second;
    }

    EXPECT_TRUE(LinkOpener::canOpen(QStringLiteral("http://item.shop.test/1234.html")));
    // The scheme is matched whatever its case.
    EXPECT_TRUE(LinkOpener::canOpen(QStringLiteral("HTTPS://item.shop.test/1234.html")));
    EXPECT_FALSE(LinkOpener::canOpen(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(LinkOpener::canOpen(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(LinkOpener::canOpen(QString()));
    // A plus sign, digits and hyphens make a number that can be dialled; a parameter after a
    // semicolon or an empty number is refused.
    EXPECT_TRUE(LinkOpener::canOpen(QStringLiteral("tel:+86-138-0013-8000")));
    EXPECT_FALSE(LinkOpener::canOpen(QStringLiteral("tel:110;phone-context=x")));
    EXPECT_FALSE(LinkOpener::canOpen(QStringLiteral("tel:")));
    // The third slash leaves the host empty, and a web scheme alone is not enough.
    EXPECT_FALSE(LinkOpener::canOpen(QStringLiteral("http:///no-host")));
    EXPECT_FALSE(LinkOpener::canOpen(QStringLiteral("mailto:a@b.example")));
}

TEST(ChatRulesTest, AHugeTextShowsItsStartAndSaysItIsCut) {
    // A text of exactly the limit comes back unchanged, with no notice.
    const QString shortText(LongText::kShownLength, u'a');
    EXPECT_EQ(LongText::shown(shortText), shortText);

    // The emoji takes two UTF-16 units, and the padding puts the first on the last place within
    // the limit and the second just past it. The whole emoji has to go, leaving one unit less than
    // the limit.
    const QString huge = QString(LongText::kShownLength - 1, u'a') + u"😀"_s + QString(10'000'000, u'b');
    const QString shown = LongText::shown(huge);
    // The cut never halves the emoji's surrogate pair.
    EXPECT_TRUE(shown.startsWith(QString(LongText::kShownLength - 1, u'a') + u"…"_s));
    EXPECT_TRUE(shown.endsWith(u"（消息过长，仅显示开头部分）"_s));
    // The allowance of 40 covers the ellipsis and the notice, while the ten million letters behind
    // the cut would far exceed it.
    EXPECT_LT(shown.size(), LongText::kShownLength + 40);
}

// Parameters are a vector of pairs because their order shows in the address: cpin comes before
// skuId as listed.
TEST(ChatRulesTest, WebPluginAddressesCarryTheirEncodedParameters) {
    using Parameters = std::vector<std::pair<QString, QString>>;
    struct Case {
        QString requestUrl;
        Parameters parameters;
        QString address;
    };
    const Case cases[] = {
        // Nothing to add: the address as it stands, even with a query.
        {u"https://p.example/a?x=1"_s, {}, u"https://p.example/a?x=1"_s},
        {u"https://p.example/a"_s,
         {{u"cpin"_s, u"buyer1"_s}, {u"skuId"_s, u"100001"_s}},
         u"https://p.example/a?cpin=buyer1&skuId=100001"_s},
        // A query of its own: joined with "&", not a second "?".
        {u"https://p.example/a?from=chat"_s,
         {{u"orderId"_s, u"2026"_s}},
         u"https://p.example/a?from=chat&orderId=2026"_s},
        // Every value escaped whole, so none can add arguments or end the address.
        {u"https://p.example/a"_s,
         {{u"cpin"_s, u"买家 a&b=c#?"_s}, {u"skuId"_s, u"1/2+3"_s}},
         u"https://p.example/a?cpin=%E4%B9%B0%E5%AE%B6%20a%26b%3Dc%23%3F&skuId=1%2F2%2B3"_s},
        // The parameters go ahead of a fragment.
        {u"https://p.example/a?x=1#top"_s, {{u"cpin"_s, u"b"_s}}, u"https://p.example/a?x=1&cpin=b#top"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pluginAddress(c.requestUrl, c.parameters), c.address) << c.requestUrl.toStdString();
    }
}

} // namespace
