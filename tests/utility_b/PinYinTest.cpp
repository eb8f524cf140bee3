#include "Utility/PingYinHandler.h"
#include "Utility/pingyin.h"

#include <gtest/gtest.h>

namespace {

TEST(PinYin, FirstLetterOfEachCharacter) {
    const struct {
        char16_t unit;
        char letter;
    } cases[] = {
        {u'一', 'y'},
        {u'丁', 'd'},
        {u'七', 'q'},
        {u'中', 'z'},
        {u'人', 'r'},
        {u'国', 'g'},
        {u'客', 'k'},
        {u'服', 'f'},
        {u'铺', 'p'},
        {u'龥', 'y'},
        {u'张', 'z'},
        {u'王', 'w'},
        {u'李', 'l'},
        {u'阿', 'a'},
        {u'欧', 'o'},
        {u'恩', 'e'},
        // Outside the table: the low eight bits.
        {0x4DFF, '\xFF'},
        {0x9FA6, '\xA6'},
        {0xFF41, 'A'},
        {u'a', 'a'},
        {u'7', '7'},
        {u'#', '#'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pinyinFirstLetter(c.unit), c.letter) << std::hex << static_cast<int>(c.unit);
    }
}

TEST(PinYin, EveryTableEntryIsAnInitial) {
    for (char16_t unit = 0x4E00; unit <= 0x9FA5; ++unit) {
        const char letter = pinyinFirstLetter(unit);
        ASSERT_TRUE(letter >= 'a' && letter <= 'z' && letter != 'i' && letter != 'u' && letter != 'v')
            << std::hex << static_cast<int>(unit);
    }
}

TEST(PinYin, InitialsOfAText) {
    const struct {
        const char* text;
        QString initials;
    } cases[] = {
        {"", QString()},
        {"中abc12", QStringLiteral("zabc12")},
        {"张三", QStringLiteral("zs")},
        {"客服 Amy", QStringLiteral("kf Amy")},
        {"ａ", QStringLiteral("A")},
        {"é", QString(QChar::ReplacementCharacter)},
        {"Ā", QString(QChar::ReplacementCharacter)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PingYinHandler::getPinYin(QString::fromUtf8(c.text)), c.initials) << c.text;
    }
}

TEST(PinYin, FullPinyinWithoutTones) {
    const struct {
        const char* text;
        const char* pinyin;
    } cases[] = {
        {"", ""}, {"中国", "zhongguo"}, {"女", "nv"}, {"绿", "lv"}, {"a中B", "azhongB"}, {"客服", "kefu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PingYinHandler::getAllPinYin(QString::fromUtf8(c.text)), QString::fromUtf8(c.pinyin))
            << c.text;
    }
}

} // namespace
