#include "PictureTable.h"

#include <gtest/gtest.h>

TEST(PictureTable, ReadsEachKindWithItsColumns) {
    QString error;
    const auto pictures = PictureTable::parse(QStringLiteral("# a comment\n"
                                                             "\n"
                                                             "icon tab_n chat 56 #929292   # grey\n"
                                                             "icon head person 80 #FFFFFF #80C8C8C8\n"
                                                             "face s01 \u2764\ufe0f 48 # love\n"
                                                             "bigface b01 \U0001F436 96 turn\n"),
                                              &error);
    ASSERT_TRUE(pictures) << error.toStdString();
    ASSERT_EQ(pictures->size(), 4);
    const PictureTable::Picture& tab = pictures->at(0);
    EXPECT_EQ(tab.kind, PictureTable::Kind::Icon);
    EXPECT_EQ(tab.name, QStringLiteral("tab_n"));
    EXPECT_EQ(tab.glyph, QStringLiteral("chat"));
    EXPECT_EQ(tab.side, 56);
    EXPECT_EQ(tab.tint, QColor(0x92, 0x92, 0x92));
    EXPECT_FALSE(tab.disc.isValid());
    EXPECT_EQ(tab.line, 3);
    EXPECT_EQ(pictures->at(1).disc, QColor(0xC8, 0xC8, 0xC8, 0x80));
    EXPECT_EQ(pictures->at(2).kind, PictureTable::Kind::Face);
    EXPECT_EQ(pictures->at(2).glyph, QStringLiteral("\u2764\ufe0f"));
    EXPECT_EQ(pictures->at(3).kind, PictureTable::Kind::BigFace);
    EXPECT_EQ(pictures->at(3).motion, PictureTable::Motion::Turn);
}

TEST(PictureTable, RefusesABadLineNamingIt) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"shape a b 4 #000000", "line 1: unknown kind \"shape\""},
        {"icon a chat 56", "line 1: 4 fields where icon kind takes 5"},
        {"icon a/b chat 56 #000000", "line 1: bad name \"a/b\""},
        {"icon a chat 56 #000000\nicon a chat 56 #000000", "line 2: \"a\" is listed twice"},
        {"icon a chat huge #000000", "line 1: side \"huge\" is not 8 to 512 pixels"},
        {"icon a chat 4 #000000", "line 1: side \"4\" is not 8 to 512 pixels"},
        {"icon a chat 56 blue", "line 1: bad colour \"blue\""},
        {"icon a chat 56 #000000 #12345", "line 1: bad colour \"#12345\""},
        {"face s01 x 48\nface s02 x 48", "line 2: x already stands for another face"},
        {"bigface b01 x 96 spin", "line 1: unknown motion \"spin\""},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(PictureTable::parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
    }
}
