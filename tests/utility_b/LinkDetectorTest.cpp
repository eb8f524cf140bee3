// What in a text from outside can be tapped: web addresses and what reads as a telephone number.
#include "Utility/LinkDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Each link as the part of the text it covers and the address it opens.
using Found = std::vector<std::pair<QString, QString>>;

// Links as "part => address" lines, readable when a case fails.
std::vector<std::string> described(const Found& links) {
    std::vector<std::string> out;
    for (const auto& [part, target] : links) {
        out.push_back((part + u" => "_s + target).toStdString());
    }
    return out;
}

Found found(const QString& text) {
    Found out;
    for (const LinkDetector::Link& link : LinkDetector::find(text)) {
        out.emplace_back(text.mid(link.start, link.length), link.target);
    }
    return out;
}

TEST(LinkDetectorTest, WebAddressesAndTelephoneNumbersAreLinksAndNothingElseIs) {
    struct Case {
        QString text;
        Found links;
    };
    const Case cases[] = {
        // Web addresses, without the punctuation of the sentence around them.
        {u"看看 https://item.shop.example/100001.html，好吗"_s,
         {{u"https://item.shop.example/100001.html"_s, u"https://item.shop.example/100001.html"_s}}},
        {u"HTTP://A.example/x?y=1&z=(2)."_s,
         {{u"HTTP://A.example/x?y=1&z=(2)"_s, u"HTTP://A.example/x?y=1&z=(2)"_s}}},
        {u"(见 http://a.example/p)"_s, {{u"http://a.example/p"_s, u"http://a.example/p"_s}}},
        {u"[http://a.example/x] 和 【http://a.example/y】"_s,
         {{u"http://a.example/x"_s, u"http://a.example/x"_s},
          {u"http://a.example/y"_s, u"http://a.example/y"_s}}},
        {u"[http://[2001:db8::1]/x]"_s, {{u"http://[2001:db8::1]/x"_s, u"http://[2001:db8::1]/x"_s}}},
        {u"<a href=\"http://a.example\">"_s, {{u"http://a.example"_s, u"http://a.example"_s}}},
        {u"http://a.example/%20x 和 http://a.example/y%C2%A0"_s,
         {{u"http://a.example/%20x"_s, u"http://a.example/%20x"_s},
          {u"http://a.example/y%C2%A0"_s, u"http://a.example/y%C2%A0"_s}}},
        {u"http:// https://"_s, {}},
        {u"xhttp://a.example ftp://a.example"_s, {}},

        // Mainland mobile numbers, whole or grouped 3-4-4.
        {u"电话13800138000"_s, {{u"13800138000"_s, u"tel:13800138000"_s}}},
        {u"手机：138 0013 8000。"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"Tel:199-0013-8000"_s, {{u"199-0013-8000"_s, u"tel:199-0013-8000"_s}}},
        {u"13800138000,13900139000"_s,
         {{u"13800138000"_s, u"tel:13800138000"_s}, {u"13900139000"_s, u"tel:13900139000"_s}}},
        // Fixed lines with their area codes.
        {u"致电 010-12345678 或 +86-21-5555-0000。"_s,
         {{u"010-12345678"_s, u"tel:010-12345678"_s}, {u"+86-21-5555-0000"_s, u"tel:+86-21-5555-0000"_s}}},
        {u"(010) 1234 5678"_s, {{u"(010) 1234 5678"_s, u"tel:010-1234-5678"_s}}},
        {u"（0755）8888 8888转人工"_s, {{u"（0755）8888 8888"_s, u"tel:0755-8888-8888"_s}}},
        {u"021 6888 8888"_s, {{u"021 6888 8888"_s, u"tel:021-6888-8888"_s}}},
        {u"0755-8888888"_s, {{u"0755-8888888"_s, u"tel:0755-8888888"_s}}},
        {u"01012345678"_s, {{u"01012345678"_s, u"tel:01012345678"_s}}},
        {u"010-12345678/13800138000"_s,
         {{u"010-12345678"_s, u"tel:010-12345678"_s}, {u"13800138000"_s, u"tel:13800138000"_s}}},
        {u"010－12345678"_s, {{u"010－12345678"_s, u"tel:010-12345678"_s}}},
        // An extension: the line is called without it.
        {u"010-12345678-801 或 0755-8888888-12"_s,
         {{u"010-12345678"_s, u"tel:010-12345678"_s}, {u"0755-8888888"_s, u"tel:0755-8888888"_s}}},
        // A whole number in brackets, the brackets no part of it.
        {u"张三（13800138000）"_s, {{u"13800138000"_s, u"tel:13800138000"_s}}},
        {u"(13800138000) 13900139000"_s,
         {{u"13800138000"_s, u"tel:13800138000"_s}, {u"13900139000"_s, u"tel:13900139000"_s}}},
        {u"（4001234567）"_s, {{u"4001234567"_s, u"tel:4001234567"_s}}},
        // Service numbers.
        {u"客服 400-123-4567"_s, {{u"400-123-4567"_s, u"tel:400-123-4567"_s}}},
        {u"400 123 4567"_s, {{u"400 123 4567"_s, u"tel:400-123-4567"_s}}},
        {u"4001234567"_s, {{u"4001234567"_s, u"tel:4001234567"_s}}},
        {u"800-820-8820 或 400-6655-888"_s,
         {{u"800-820-8820"_s, u"tel:800-820-8820"_s}, {u"400-6655-888"_s, u"tel:400-6655-888"_s}}},
        // A "+" and the country code.
        {u"+86 138 0013 8000"_s, {{u"+86 138 0013 8000"_s, u"tel:+86-138-0013-8000"_s}}},
        {u"+8613800138000"_s, {{u"+8613800138000"_s, u"tel:+8613800138000"_s}}},
        {u"+1 (415) 555-0132"_s, {{u"+1 (415) 555-0132"_s, u"tel:+1-415-555-0132"_s}}},
        {u"+44 20 7946 0958 到 2026"_s, {{u"+44 20 7946 0958"_s, u"tel:+44-20-7946-0958"_s}}},
        {u"0086-13800138000 或 0086 21 5555 0000"_s,
         {{u"0086-13800138000"_s, u"tel:0086-13800138000"_s},
          {u"0086 21 5555 0000"_s, u"tel:0086-21-5555-0000"_s}}},
        // A number a space away from an order number is still a number.
        {u"订单 20260106003 13800138000"_s, {{u"13800138000"_s, u"tel:13800138000"_s}}},
        {u"13800138000 5点后"_s, {{u"13800138000"_s, u"tel:13800138000"_s}}},
        // One or two digits after a number written in groups are words of the sentence, not more of a card.
        {u"电话 138 0013 8000 9点前打"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"400 123 4567 3 号线"_s, {{u"400 123 4567"_s, u"tel:400-123-4567"_s}}},
        {u"+86 138 0013 8000 3 点后"_s, {{u"+86 138 0013 8000"_s, u"tel:+86-138-0013-8000"_s}}},
        {u"(010) 1234 5678 12 号"_s, {{u"(010) 1234 5678"_s, u"tel:010-1234-5678"_s}}},
        // Nor are one or two digits before it, or a run longer than a card's groups on either side.
        {u"方式1 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"9:30 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"共 2 138 0013 8000 和 3 400 123 4567"_s,
         {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}, {u"400 123 4567"_s, u"tel:400-123-4567"_s}}},
        {u"1 12 021 6888 8888"_s, {{u"021 6888 8888"_s, u"tel:021-6888-8888"_s}}},
        {u"订单 20260106003 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 20260106003 的订单"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        // A list's marker in brackets, and words ending in a digit before a number from abroad.
        {u"(1) 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        // Right after a list's marker in brackets the digits are a number of their own; right after an area
        // code in brackets they go on with it.
        {u"(1)13800138000 （12）13900139000"_s,
         {{u"13800138000"_s, u"tel:13800138000"_s}, {u"13900139000"_s, u"tel:13900139000"_s}}},
        {u"(010)12345678 +44 (20)7946 0958"_s,
         {{u"(010)12345678"_s, u"tel:010-12345678"_s}, {u"+44 (20)7946 0958"_s, u"tel:+44-20-7946-0958"_s}}},
        {u"方式1 0086 138 0013 8000"_s, {{u"0086 138 0013 8000"_s, u"tel:0086-138-0013-8000"_s}}},
        // One or two digits after a number from abroad are words too: the number called has its own
        // digits only.
        {u"+86 138 0013 8000 12台"_s, {{u"+86 138 0013 8000"_s, u"tel:+86-138-0013-8000"_s}}},
        {u"0086 138 0013 8000 12台"_s, {{u"0086 138 0013 8000"_s, u"tel:0086-138-0013-8000"_s}}},
        {u"+44 20 7946 0958 12号"_s, {{u"+44 20 7946 0958"_s, u"tel:+44-20-7946-0958"_s}}},
        // After China's code a number has the length it has at home, a fixed line's area code without its
        // 0: what follows it, of any length, is no more of it; nor does a card begin with a country code.
        {u"+86 10 1234 5678 123台"_s, {{u"+86 10 1234 5678"_s, u"tel:+86-10-1234-5678"_s}}},
        {u"0086 10 1234 5678 123台"_s, {{u"0086 10 1234 5678"_s, u"tel:0086-10-1234-5678"_s}}},
        {u"+86 755 8888 8888 1234 号"_s, {{u"+86 755 8888 8888"_s, u"tel:+86-755-8888-8888"_s}}},
        {u"+86 (10) 1234 5678 123台"_s, {{u"+86 (10) 1234 5678"_s, u"tel:+86-10-1234-5678"_s}}},
        {u"+86 138 0013 8000 5678 号"_s, {{u"+86 138 0013 8000"_s, u"tel:+86-138-0013-8000"_s}}},
        {u"+86 400 123 4567 123台"_s, {{u"+86 400 123 4567"_s, u"tel:+86-400-123-4567"_s}}},
        {u"+86-10-1234-5678-801"_s, {{u"+86-10-1234-5678"_s, u"tel:+86-10-1234-5678"_s}}},
        {u"+86 010 1234 5678"_s, {{u"+86 010 1234 5678"_s, u"tel:+86-010-1234-5678"_s}}},
        // A number from a country whose numbers' length is known has that length: what follows it, of any
        // length, is no more of it, and its own last pair is.
        {u"+44 20 7946 0958 123号"_s, {{u"+44 20 7946 0958"_s, u"tel:+44-20-7946-0958"_s}}},
        {u"+1 212 555 0100 123"_s, {{u"+1 212 555 0100"_s, u"tel:+1-212-555-0100"_s}}},
        {u"+852 2345 6789 123"_s, {{u"+852 2345 6789"_s, u"tel:+852-2345-6789"_s}}},
        {u"+852 2345 6789 12号"_s, {{u"+852 2345 6789"_s, u"tel:+852-2345-6789"_s}}},
        {u"+49 30 123 456 78"_s, {{u"+49 30 123 456 78"_s, u"tel:+49-30-123-456-78"_s}}},
        {u"+49 30 123 456 78 12号"_s, {{u"+49 30 123 456 78"_s, u"tel:+49-30-123-456-78"_s}}},
        {u"+12125550100 或 +121255501001"_s, {{u"+12125550100"_s, u"tel:+12125550100"_s}}},
        // Where the length is not known, one or two digits after the others are still a word.
        {u"+971 50 123 4567 12号"_s, {{u"+971 50 123 4567"_s, u"tel:+971-50-123-4567"_s}}},
        // Two numbers written in groups one space apart are two numbers: a whole number is no group of a
        // card.
        {u"电话 138 0013 8000 139 0013 9000"_s,
         {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}, {u"139 0013 9000"_s, u"tel:139-0013-9000"_s}}},
        {u"联系 400 820 8820 138 0013 8000"_s,
         {{u"400 820 8820"_s, u"tel:400-820-8820"_s}, {u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"电话 010 1234 5678 138 0013 8000"_s,
         {{u"010 1234 5678"_s, u"tel:010-1234-5678"_s}, {u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"400-820-8820 138 0013 8000"_s,
         {{u"400-820-8820"_s, u"tel:400-820-8820"_s}, {u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 139 0013 9000 138 0013 8001"_s,
         {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s},
          {u"139 0013 9000"_s, u"tel:139-0013-9000"_s},
          {u"138 0013 8001"_s, u"tel:138-0013-8001"_s}}},
        // A date beside a number written in groups is no group of a card, however it is written.
        {u"138 0013 8000 2024-06-12"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024/06/12 前"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024.06.12"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024年6月12日"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024－06－12"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"12/06/2024 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"12.06.2024 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024 06 12"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024／06／12"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024．06．12"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"138 0013 8000 2024 年 6 月"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"12 06 2024 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        {u"12／06／2024 138 0013 8000"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},

        // Order numbers.
        {u"订单号：20260106003"_s, {}},
        {u"订单 1001 已发货"_s, {}},
        {u"订单号 202601060031234"_s, {}},
        {u"1234567890123456"_s, {}},
        // Prices and real numbers.
        {u"¥13800138000 ￥4001234567 $13800138000"_s, {}},
        {u"€ 13800138000 £ 4001234567 ¥ 13800138000 ￥ 4001234567 $ 13800138000"_s, {}},
        {u"€13800138000 £4001234567"_s, {}},
        {u"＄13800138000 ￡4001234567 ＄ 13800138000 ￡ 4001234567"_s, {}},
        {u"13800138000元 4001234567 元"_s, {}},
        {u"13800138000.50元"_s, {}},
        {u"3.14159265358 和 12345678.9"_s, {}},
        // Dates and times.
        {u"2026-01-06 12:30:45"_s, {}},
        {u"2026/01/06 20260106"_s, {}},
        {u"2026-01-05 到货"_s, {}},
        {u"12:13800138000"_s, {}},
        // Pins, codes and words.
        {u"buyer_13800138000 user13800138000 13800138000abc"_s, {}},
        {u"ID12345678 abc12345678x"_s, {}},
        {u"SKU-13800138000"_s, {}},
        {u"13800138000@mail.example"_s, {}},
        // Runs inside a longer number.
        {u"138001380001 1138001380"_s, {}},
        {u"2026-13800138000"_s, {}},
        {u"13800138000-01"_s, {}},
        {u"1+13800138000"_s, {}},
        {u"138--0013-8000"_s, {}},
        {u"6222 0213 8001 3800"_s, {}},
        // A bank card in groups of four: no group inside it starts a number.
        {u"卡号 6222 0755 8888 8888"_s, {}},
        {u"6228 0571 2345 6789 012 退款"_s, {}},
        {u"第1 6222 0755 8888 8888"_s, {}},
        {u"138 0013 8000 5678"_s, {}},
        // A card whose last groups read as a fixed line, or a number with a card's group on either side of
        // it, is still a card.
        {u"6222 0755 8888 8888 退款"_s, {}},
        {u"5678 138 0013 8000"_s, {}},
        {u"138 0013 8000 139 0013 9000 5678"_s, {{u"138 0013 8000"_s, u"tel:138-0013-8000"_s}}},
        // A card stays one with a date after it.
        {u"6222 0755 8888 8888 2024-06-12"_s, {}},
        {u"6222 0755 8888 8888 2024 06 12"_s, {}},
        // What follows a line is no extension when it is long or the line is a mobile number.
        {u"010-12345678-80123456 13800138000-801"_s, {}},
        // Runs of digits that read as no telephone number.
        {u"123456 1234567 12345678"_s, {}},
        {u"(010) +123"_s, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(described(found(c.text)), described(c.links)) << c.text.toStdString();
    }
}

TEST(LinkDetectorTest, OnlyTheTextsStartIsLookedAt) {
    const QString far = QString(LinkDetector::kScanLimit, u'字') + u" http://a.example 13800138000"_s;
    EXPECT_TRUE(LinkDetector::find(far).empty());
    const QString digits(8 * 1024 * 1024, u'1');
    EXPECT_TRUE(LinkDetector::find(digits).empty());
    // Groups of one digit a space apart, the whole scanned length.
    QString spaced;
    for (qsizetype i = 0; i < LinkDetector::kScanLimit; ++i) {
        spaced += i % 2 ? u' ' : u'1';
    }
    EXPECT_TRUE(LinkDetector::find(spaced).empty());
}

} // namespace
