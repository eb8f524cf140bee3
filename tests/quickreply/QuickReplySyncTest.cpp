// The quick-reply download against the local HTTP services on loopback, with
// the agent's store a real SQLite file; and the reader of the older document format.
#include "HttpServices.h"
#include "LoopbackPlatform.h"
#include "QuickReplyStore.h"

#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "Utility/QuickReplyXmlParser.h"
#include "platform/store/Store.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kAgent = u"waiter07"_s;

QJsonObject group(qint64 id, const QString& name, int phrases) {
    QJsonArray sps;
    for (int i = 1; i <= phrases; ++i) {
        sps.append(QJsonObject{
            {u"phaseid"_s, id * 100 + i}, {u"order"_s, i}, {u"content"_s, u"%1-%2"_s.arg(name).arg(i)}});
    }
    return {{u"groupid"_s, id}, {u"groupName"_s, name}, {u"sps"_s, sps}};
}

class QuickReplySyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent.store);
        ASSERT_TRUE(services.listen());
        facts.setAllServers(services.baseUrl());
        facts.set([&](SessionFacts& f) {
            f.pin = kAgent;
            f.aid = u"aid-7"_s;
        });
    }

    // Runs the download to its end; answers its result (-1 when it never ended).
    int sync() {
        int result = -1;
        CurrentSession::current()->requests().getQuickReply([&](int r) { result = r; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result >= 0; }));
        return result;
    }

    // A group "old" with one open phrase, from before the download.
    void storeOldGroup() {
        ASSERT_TRUE(agent.store->write([](store::WriteContext& w) {
            ShortReplyGroupDB old;
            old.name = u"old"_s;
            old.groupID = 99;
            old.isFold = true;
            w.insert(old);
            ShortReplyDB phrase;
            phrase.text = u"old phrase"_s;
            phrase.ownerGroup = store::Ref<ShortReplyGroupDB>(old.id);
            w.insert(phrase);
        }));
    }

    std::vector<ShortReplyGroupDB> groups() const {
        return agent.store->main().fetch<ShortReplyGroupDB>({}, {store::asc(&ShortReplyGroupDB::groupID)});
    }

    testsupport::AgentStore agent{kAgent};
    HttpServices services;
    // The facts of the agent's session, which its requests carry.
    testsupport::RequestFacts facts{CurrentSession::current()->facts()};
};

TEST_F(QuickReplySyncTest, DownloadReplacesEveryGroupAndPhrase) {
    storeOldGroup();
    services.quickReplies().setGroups(kAgent, {group(1, u"A"_s, 3), group(2, u"B"_s, 3)});
    EXPECT_EQ(sync(), ChatRequests::QuickReplyStored);
    const auto stored = groups();
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& g : stored) {
        const auto phrases = g.shortReplies(agent.store->main());
        ASSERT_EQ(phrases.size(), 3u);
        EXPECT_EQ(phrases[0].text, u"%1-1"_s.arg(*g.name));
        EXPECT_EQ(phrases[2].orderId, 3);
        EXPECT_EQ(phrases[2].phaseId, *g.groupID * 100 + 3);
        EXPECT_FALSE(g.isFold.value_or(false));
    }
    // The old group's phrase went with it.
    EXPECT_EQ(agent.store->main().count<ShortReplyDB>(), 6);
    // Every group: no "groupid" key, the agent's own pin.
    const QUrlQuery query = services.received(u"/sp/querysp.do"_s).last().query;
    EXPECT_FALSE(query.hasQueryItem(u"groupid"_s));
    EXPECT_EQ(query.queryItemValue(u"pin"_s), kAgent);
}

TEST_F(QuickReplySyncTest, RepliesWithoutGroupsEmptyTheStore) {
    // Each reply counts as an empty list: every group goes and the result is 2.
    const QList<QByteArray> replies{R"({"code":"1","body":{"groups":[]}})", R"({"code":"1","body":{}})",
                                    R"({"code":"1"})", R"({"code":"1","body":{"groups":"x"}})"};
    for (const QByteArray& reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        storeOldGroup();
        services.setReply(u"/sp/querysp.do"_s, reply);
        EXPECT_EQ(sync(), ChatRequests::QuickReplyNone);
        EXPECT_TRUE(groups().empty());
        EXPECT_EQ(agent.store->main().count<ShortReplyDB>(), 0);
    }
}

TEST_F(QuickReplySyncTest, FailedDownloadChangesNothing) {
    const QList<std::pair<HttpServices::Fault, QByteArray>> failures{
        {HttpServices::Fault::HttpError, {}},
        {HttpServices::Fault::NonJson, {}},
        {HttpServices::Fault::None, R"({"code":"0","msg":"busy"})"},
    };
    storeOldGroup();
    for (const auto& [fault, reply] : failures) {
        services.setFault(fault, 503);
        if (!reply.isEmpty()) {
            services.setReply(u"/sp/querysp.do"_s, reply);
        }
        EXPECT_EQ(sync(), ChatRequests::QuickReplyFailed);
        const auto stored = groups();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].name, u"old"_s);
        EXPECT_TRUE(stored[0].isFold.value_or(false));
        EXPECT_EQ(agent.store->main().count<ShortReplyDB>(), 1);
    }
}

TEST_F(QuickReplySyncTest, MissingValuesReadAsEmpty) {
    services.setReply(
        u"/sp/querysp.do"_s,
        R"({"code":"1","body":{"groups":[{"groupName":"no id"},{"groupid":5,"sps":[{"phaseid":1}]}]}})");
    EXPECT_EQ(sync(), ChatRequests::QuickReplyStored);
    const auto stored = groups();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].groupID, 0);
    EXPECT_EQ(stored[0].name, u"no id"_s);
    EXPECT_TRUE(stored[0].shortReplies(agent.store->main()).empty());
    EXPECT_EQ(stored[1].name, QString());
    const auto phrases = stored[1].shortReplies(agent.store->main());
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_EQ(phrases[0].text, QString());
    EXPECT_EQ(phrases[0].orderId, 0);
}

// ---- The older document format ----

TEST(QuickReplyXmlParserTest, ReadsGroupsAndTheirMessagesInOrder) {
    QVariantList result;
    ASSERT_TRUE(QuickReplyXmlParser::parse(
        R"(<root><FastReplyGroup name="A"><message code="1">x</message><message code="2">y</message></FastReplyGroup></root>)",
        result));
    ASSERT_EQ(result.size(), 1);
    const QVariantMap group = result[0].toMap();
    EXPECT_EQ(group.value(u"name"_s).toString(), u"A"_s);
    const QVariantList content = group.value(u"content"_s).toList();
    ASSERT_EQ(content.size(), 2);
    EXPECT_EQ(content[0].toMap(), (QVariantMap{{u"code"_s, u"1"_s}, {u"item"_s, u"x"_s}}));
    EXPECT_EQ(content[1].toMap(), (QVariantMap{{u"code"_s, u"2"_s}, {u"item"_s, u"y"_s}}));
}

TEST(QuickReplyXmlParserTest, EdgesOfTheFormat) {
    QVariantList result;
    // No attributes, a CDATA block, other elements and a message outside any group.
    ASSERT_TRUE(QuickReplyXmlParser::parse(
        R"(<r><message code="9">lost</message><FastReplyGroup><b>t</b><message>a<![CDATA[skip]]>&amp;b</message></FastReplyGroup></r>)",
        result));
    ASSERT_EQ(result.size(), 1);
    const QVariantMap group = result[0].toMap();
    EXPECT_FALSE(group.contains(u"name"_s));
    const QVariantList content = group.value(u"content"_s).toList();
    ASSERT_EQ(content.size(), 1);
    EXPECT_EQ(content[0].toMap(), (QVariantMap{{u"item"_s, u"a&b"_s}}));

    // A broken document: false, with what came before the break kept.
    result.clear();
    EXPECT_FALSE(QuickReplyXmlParser::parse(
        R"(<r><FastReplyGroup name="A"><message code="1">x</message><oops></r>)", result));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].toMap().value(u"content"_s).toList().size(), 1);
}

// A message belongs to the group started last, even after that group's end tag, and what an error cuts
// off keeps the messages of every group read so far; entries already in the result stay in front.
TEST(QuickReplyXmlParserTest, EachGroupKeepsItsMessagesUpToABreak) {
    QVariantList result{QVariantMap{{u"name"_s, u"earlier"_s}}};
    EXPECT_FALSE(QuickReplyXmlParser::parse(
        R"(<r><FastReplyGroup name="A"><message>1</message></FastReplyGroup><message>2</message>)"
        R"(<FastReplyGroup name="B"><message>3</message><message>4</message><oops></r>)",
        result));
    const auto items = [&](qsizetype group) {
        QStringList texts;
        for (const QVariant& item : result[group].toMap().value(u"content"_s).toList())
            texts << item.toMap().value(u"item"_s).toString();
        return texts;
    };
    ASSERT_EQ(result.size(), 3);
    EXPECT_EQ(result[0].toMap(), (QVariantMap{{u"name"_s, u"earlier"_s}}));
    EXPECT_EQ(result[1].toMap().value(u"name"_s), u"A"_s);
    EXPECT_EQ(items(1), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ(result[2].toMap().value(u"name"_s), u"B"_s);
    EXPECT_EQ(items(2), (QStringList{u"3"_s, u"4"_s}));
}

} // namespace
