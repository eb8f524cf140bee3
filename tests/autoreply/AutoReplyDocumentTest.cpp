// The automatic-reply document against a real store file: the exact text the
// writer gives, and what the reader makes of good, partial, broken and hostile
// documents.
#include "LoopbackPlatform.h"
#include "ReplyRow.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ReplyHuangDB.h"
#include "DBModel/ReplyLeaveDB.h"
#include "LogicManager/AutoReplyXmlParser.h"
#include "LogicManager/AutoReplyXmlWriter.h"
#include "platform/store/Store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets its own fixture object and with it its own agent store. Tests put rows in with
// put, run the writer or the parser on that store, then compare what get or written gives back, so
// every check goes through stored rows rather than through values kept in memory.
class AutoReplyDocumentTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies and store() may
    // dereference agent.store without checking it again.
    void SetUp() override { ASSERT_TRUE(agent.store); }

    store::Store& store() { return *agent.store; }

    // Sets the single row of a reply type, creating it if there is none, so calling it again
    // overwrites rather than adds. Both fields are replaced, and std::nullopt clears one. The
    // assertion returns only from this helper: after a failed write the calling test still goes
    // on.
    template <class E> void put(std::optional<bool> enable, std::optional<QString> msg) {
        ASSERT_TRUE(store().write([&](store::WriteContext& w) {
            E row = w.firstOrCreate<E>();
            row.enable = enable;
            row.msg = msg;
            w.update(row);
        }));
    }

    // Tells a missing row (std::nullopt) from a row whose fields are empty. Tests rely on that to
    // show that neither writing nor parsing creates rows it has no reason to create.
    template <class E> std::optional<Reply> get() {
        const auto row = store().main().first<E>();
        if (!row) {
            return std::nullopt;
        }
        return Reply{row->enable, row->msg};
    }

    // The fallback text stands for "no document", so a failed read shows up in a comparison or a
    // failure message instead of passing for an empty string.
    QString written() { return AutoReplyXmlWriter::writeInString(store().main()).value_or(u"(unread)"_s); }

    testsupport::AgentStore agent{QStringLiteral("replier")};
};

// With no rows at all each reply is written as switched off with empty text. The runs of spaces
// between the elements (5, 20, 20 and 17) are part of the expected text, so a change of layout in
// the writer fails here.
TEST_F(AutoReplyDocumentTest, EmptyStoreWritesTheFixedTextOfAllOffAndEmpty) {
    const QString expected =
        QStringLiteral("<autoreply>") + QString(5, u' ') +
        QStringLiteral("<firstReplyMsg enable=\"false\" content=\"\" />") + QString(20, u' ') +
        QStringLiteral("<leaveReplyMsg enable=\"false\" content=\"\" />") + QString(20, u' ') +
        QStringLiteral("<muteReplyMsg enable=\"false\" content=\"\" />") + QString(17, u' ') +
        QStringLiteral("</autoreply>");
    EXPECT_EQ(written(), expected);
    // The sum: 11 + 5 for the opening tag and its spaces, 43 + 20 for the first reply, 43 + 20 for
    // the leave reply, 42 + 17 for the mute reply and 12 for the closing tag make 213.
    EXPECT_EQ(written().size(), 213);
    // Writing creates no rows.
    EXPECT_FALSE(get<ReplyFirstDB>());
    // The data form is the same text in UTF-8, with nothing added in front or behind.
    EXPECT_EQ(AutoReplyXmlWriter::writeInData(store().main()), expected.toUtf8());
}

// A reply the store cannot read is no reply switched off: there is no document to write then.
TEST_F(AutoReplyDocumentTest, AReplyThatCannotBeReadWritesNoDocument) {
    put<ReplyFirstDB>(true, QStringLiteral("您好"));
    // One table is missing at a time, so a failed read of any of the three replies has to stop the
    // whole document, not just the first one read.
    for (const char* table : {"ReplyFirstDB", "ReplyLeaveDB", "ReplyHuangDB"}) {
        SCOPED_TRACE(table);
        const std::string name = table;
        // Renames through a second connection to the same file, which makes the store's next read
        // of that table fail. The connection closes when the lambda returns, before the store is
        // read again, and it waits up to ten seconds for a lock held by the store.
        const auto rename = [&](const std::string& from, const std::string& to) {
            SQLite::Database db(store().filePath().toStdString(), SQLite::OPEN_READWRITE);
            db.setBusyTimeout(10000);
            db.exec("ALTER TABLE " + from + " RENAME TO " + to);
        };
        rename(name, name + "Gone");
        EXPECT_EQ(AutoReplyXmlWriter::writeInString(store().main()), std::nullopt);
        EXPECT_EQ(AutoReplyXmlWriter::writeInData(store().main()), std::nullopt);
        // The name is put back before the next round, so that round again lacks just one table.
        // The check after it shows that the failure does not last: the same store writes its
        // document again.
        rename(name + "Gone", name);
        EXPECT_TRUE(written().contains(u"content=\"您好\""_s)) << written().toStdString();
    }
}

// "true" is one character shorter than "false" and the text adds two, so the 213 of the empty
// document becomes 213 - 1 + 2 = 214. The size counts QString characters, not UTF-8 bytes.
TEST_F(AutoReplyDocumentTest, EnabledFirstReplyOfTwoCharactersMakes214) {
    put<ReplyFirstDB>(true, QStringLiteral("您好"));
    // A row that is off with a null text is written exactly as a missing row is.
    put<ReplyLeaveDB>(false, QString());
    const QString text = written();
    EXPECT_EQ(text.size(), 214);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("<autoreply>     <firstReplyMsg enable=\"true\" content=\"您好\" />") +
        QString(20, u' ') + QStringLiteral("<leaveReplyMsg enable=\"false\" content=\"\" />")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("<muteReplyMsg enable=\"false\" content=\"\" />") +
                              QString(17, u' ') + QStringLiteral("</autoreply>")));
}

// The three texts cover markup characters and both quotes, line breaks with tabs and double
// spaces, and text that already looks like escapes or CDATA. Reading must undo the escaping
// exactly once.
TEST_F(AutoReplyDocumentTest, EscapedTextsReadBackUnchanged) {
    const QString first = QStringLiteral("a & b < c > d \"e\" 'f'");
    const QString leave = QStringLiteral("line one\nline two\r\n\tindented  two spaces");
    const QString huang = QStringLiteral("&amp; &#10; <![CDATA[x]]> 中文 😀");
    put<ReplyFirstDB>(true, first);
    put<ReplyLeaveDB>(true, leave);
    put<ReplyHuangDB>(false, huang);
    const QByteArray document = AutoReplyXmlWriter::writeInData(store().main()).value_or(QByteArray());
    // An XML reader turns a raw line break inside an attribute into a space, so the breaks must be
    // written as references for the text to come back unchanged.
    EXPECT_FALSE(document.contains('\n'));
    // The stored text itself begins with "&amp;", and its ampersand is escaped once more. Without
    // that the reader would give back a bare "&".
    EXPECT_TRUE(document.contains("&amp;amp;"));

    // The document is read into a second store, so the rows compared below can only have come from
    // the document and not from the puts above.
    testsupport::AgentStore other{QStringLiteral("reader")};
    ASSERT_TRUE(other.store);
    EXPECT_TRUE(AutoReplyXmlParser::parse(*other.store, document));
    const auto read = [&](auto row) { return row ? Reply{row->enable, row->msg} : Reply{}; };
    EXPECT_EQ(read(other.store->main().first<ReplyFirstDB>()), (Reply{true, first}));
    EXPECT_EQ(read(other.store->main().first<ReplyLeaveDB>()), (Reply{true, leave}));
    EXPECT_EQ(read(other.store->main().first<ReplyHuangDB>()), (Reply{false, huang}));
}

// A text stored with characters XML does not allow (from before the dialog refused them, or
// from elsewhere) leaves them out of the document, which then still reads back.
TEST_F(AutoReplyDocumentTest, CharactersXmlDoesNotAllowAreLeftOutSoTheDocumentReads) {
    // Three characters are to go: U+0001, U+001F and U+FFFE. The emoji is a surrogate pair in a
    // QString and has to stay whole, which leaves "abcd😀".
    put<ReplyFirstDB>(true, QStringLiteral("a\u0001b\u001fc") + QChar(0xfffe) + u"d😀"_s);
    const QByteArray document = AutoReplyXmlWriter::writeInData(store().main()).value_or(QByteArray());

    testsupport::AgentStore other{QStringLiteral("reader")};
    ASSERT_TRUE(other.store);
    EXPECT_TRUE(AutoReplyXmlParser::parse(*other.store, document));
    const auto row = other.store->main().first<ReplyFirstDB>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msg, u"abcd😀"_s);
    // Tab and line feed are control characters that XML does allow. A surrogate counts only as
    // half of a pair: the emoji passes, the lone 0xDC00 does not.
    EXPECT_TRUE(AutoReplyXmlWriter::isWritable(u"a\tb\n😀"_s));
    EXPECT_FALSE(AutoReplyXmlWriter::isWritable(u"a\u0001"_s));
    EXPECT_FALSE(AutoReplyXmlWriter::isWritable(QString(QChar(0xdc00))));
}

// What one first-reply element reads as, on a store whose rows say something else.
TEST_F(AutoReplyDocumentTest, SwitchAndTextOfOneElement) {
    struct Case {
        const char* name;
        QByteArray element;
        Reply expected;
        bool complete;
    };
    // The switch is on only for the exact value "true" together with a text that is not empty. Odd
    // values and missing attributes still count as a complete document, so parse returns true for
    // every case here.
    const Case cases[] = {
        {"on with text", R"(<firstReplyMsg enable="true" content="hi" />)", {true, u"hi"_s}, true},
        {"capitals read as off", R"(<firstReplyMsg enable="TRUE" content="hi" />)", {false, u"hi"_s}, true},
        {"yes reads as off", R"(<firstReplyMsg enable="1" content="hi" />)", {false, u"hi"_s}, true},
        {"spaced reads as off", R"(<firstReplyMsg enable=" true" content="hi" />)", {false, u"hi"_s}, true},
        {"on with empty text is off", R"(<firstReplyMsg enable="true" content="" />)", {false, u""_s}, true},
        {"no content is empty and off", R"(<firstReplyMsg enable="true" />)", {false, u""_s}, true},
        {"no switch is off", R"(<firstReplyMsg content="hi" />)", {false, u"hi"_s}, true},
        {"single quotes", R"(<firstReplyMsg enable='true' content='x "y"' />)", {true, u"x \"y\""_s}, true},
        {"later element wins",
         R"(<firstReplyMsg enable="true" content="one" /><firstReplyMsg enable="false" content="two" />)",
         {false, u"two"_s},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row starts each case as on with "before", so an expected "off" or empty text proves
        // that the parser wrote the field and did not merely leave it alone.
        put<ReplyFirstDB>(true, QStringLiteral("before"));
        EXPECT_EQ(AutoReplyXmlParser::parse(store(), "<autoreply>" + c.element + "</autoreply>"), c.complete);
        EXPECT_EQ(get<ReplyFirstDB>(), c.expected);
    }
}

// Only elements present in the document touch the store: the first reply's row is created, the
// leave row keeps its values and no mute row appears. The unknown element is passed over without
// making the document incomplete.
TEST_F(AutoReplyDocumentTest, MissingElementsLeaveTheirRowsAndMissingRowsAreCreated) {
    put<ReplyLeaveDB>(true, QStringLiteral("away"));
    EXPECT_FALSE(get<ReplyFirstDB>());
    EXPECT_TRUE(AutoReplyXmlParser::parse(
        store(),
        R"(<autoreply><other enable="true" content="no"/><firstReplyMsg enable="true" content="new" /></autoreply>)"));
    EXPECT_EQ(get<ReplyFirstDB>(), (Reply{true, u"new"_s}));
    EXPECT_EQ(get<ReplyLeaveDB>(), (Reply{true, u"away"_s}));
    EXPECT_FALSE(get<ReplyHuangDB>());
    EXPECT_EQ(store().main().count<ReplyFirstDB>(), 1);
}

// The reader applies elements as it meets them and does not roll back: the first reply is stored
// although parse returns false, while the leave reply, at or after the break, keeps its old row.
TEST_F(AutoReplyDocumentTest, BrokenDocumentKeepsWhatCameBeforeTheBreak) {
    struct Case {
        const char* name;
        QByteArray document;
    };
    const Case cases[] = {
        {"cut short",
         R"(<autoreply><firstReplyMsg enable="true" content="kept" /><leaveReplyMsg enable="true" con)"},
        {"bad attribute",
         R"(<autoreply><firstReplyMsg enable="true" content="kept" /><leaveReplyMsg enable=true content="x" /></autoreply>)"},
        {"wrong end tag",
         R"(<autoreply><firstReplyMsg enable="true" content="kept" /></other><leaveReplyMsg enable="true" content="x" />)"},
        {"two roots",
         R"(<autoreply><firstReplyMsg enable="true" content="kept" /></autoreply><leaveReplyMsg enable="true" content="x" />)"},
        {"undeclared entity",
         R"(<autoreply><firstReplyMsg enable="true" content="kept" /><leaveReplyMsg enable="true" content="&nope;" /></autoreply>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows are reset for each case, since the case before has left "kept" in the first
        // one.
        put<ReplyFirstDB>(false, QStringLiteral("old"));
        put<ReplyLeaveDB>(false, QStringLiteral("old away"));
        EXPECT_FALSE(AutoReplyXmlParser::parse(store(), c.document));
        EXPECT_EQ(get<ReplyFirstDB>(), (Reply{true, u"kept"_s}));
        EXPECT_EQ(get<ReplyLeaveDB>(), (Reply{false, u"old away"_s}));
    }
    // The explicit length of 4 keeps the bytes from the NUL on, where a plain C string would end.
    // None of these inputs has an element to apply, so "kept" from the last case above must
    // survive them all.
    for (const QByteArray& garbage :
         {QByteArray(), QByteArray("not xml at all"), QByteArray("\xff\xfe\x00<", 4)}) {
        EXPECT_FALSE(AutoReplyXmlParser::parse(store(), garbage));
    }
    EXPECT_EQ(get<ReplyFirstDB>(), (Reply{true, u"kept"_s}));
}

TEST_F(AutoReplyDocumentTest, DtdAndEntitiesAreNotResolved) {
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();

    // All three rows exist beforehand, so the loop below finds a row with a text to look into even
    // when the parser applies nothing to it.
    put<ReplyFirstDB>(false, QStringLiteral("old"));
    put<ReplyLeaveDB>(false, QStringLiteral("old away"));
    put<ReplyHuangDB>(false, QStringLiteral("old mute"));
    // The internal DTD is skipped; an element using a declared entity is not applied.
    const QByteArray document = "<?xml version=\"1.0\"?><!DOCTYPE autoreply [<!ENTITY ext SYSTEM \"" + url +
                                "\"><!ENTITY inner \"expanded\">]><autoreply>"
                                "<firstReplyMsg enable=\"true\" content=\"plain\" />"
                                "<leaveReplyMsg enable=\"true\" content=\"&inner;\" />"
                                "<muteReplyMsg enable=\"true\" content=\"&ext;\" /></autoreply>";
    // The entity in the leave reply ends the reading, hence false, but the first reply came before
    // it and is applied. For the other two the test asks only that neither the file's content nor
    // the entity's replacement got into the text.
    EXPECT_FALSE(AutoReplyXmlParser::parse(store(), document));
    EXPECT_EQ(get<ReplyFirstDB>(), (Reply{true, u"plain"_s}));
    for (auto reply : {get<ReplyLeaveDB>(), get<ReplyHuangDB>()}) {
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->msg->contains(u"TOP-SECRET"_s));
        EXPECT_FALSE(reply->msg->contains(u"expanded"_s));
    }

    // An external DTD is not fetched: the document reads as if it had none.
    const QByteArray external = "<!DOCTYPE autoreply SYSTEM \"" + url +
                                "\"><autoreply><muteReplyMsg enable=\"true\" content=\"mute\" /></autoreply>";
    EXPECT_TRUE(AutoReplyXmlParser::parse(store(), external));
    EXPECT_EQ(get<ReplyHuangDB>(), (Reply{true, u"mute"_s}));
}

// The limit counts the bytes of the whole document, and a document of exactly that size is still
// read.
TEST_F(AutoReplyDocumentTest, DocumentOverTheLimitIsNotRead) {
    const QByteArray head = R"(<autoreply><firstReplyMsg enable="true" content=")";
    const QByteArray tail = R"(" /></autoreply>)";
    // Filler that brings the document exactly to the limit once head and tail are counted. Each
    // filler letter is one byte in UTF-8 and one character in the QString, so the stored size
    // equals room.
    const qsizetype room = AutoReplyXmlParser::kMaxDocumentBytes - head.size() - tail.size();
    EXPECT_TRUE(AutoReplyXmlParser::parse(store(), head + QByteArray(room, 'a') + tail));
    EXPECT_EQ(get<ReplyFirstDB>()->msg->size(), room);
    EXPECT_FALSE(AutoReplyXmlParser::parse(store(), head + QByteArray(room + 1, 'b') + tail));
    EXPECT_EQ(get<ReplyFirstDB>()->msg->size(), room);
    // The refused document is filled with another letter, so a text still starting with "a" shows
    // that nothing of it was stored, not even a shortened part.
    EXPECT_TRUE(get<ReplyFirstDB>()->msg->startsWith(u'a'));
}

} // namespace
