// The work centre's presenters without a window: the plugin rows as the store holds them after the
// plugin service's list, the figures asked of each data plugin's own address, the agent's choice of
// plugins and the data plugins' switches written and read again. A real sign-in against the local
// platform on loopback; a real SQLite store.
#include "LoopbackPlatform.h"
#include "WorkTestSupport.h"

#include "DBModel/PluginDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "presenter/workcenter/DataPluginList.h"
#include "presenter/workcenter/PluginChoice.h"
#include "presenter/workcenter/WorkCentrePlugins.h"
#include "testmain/CountingListener.h"
#include "testmain/TestSupport.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <sqlite3.h>

#include <atomic>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kPassword = u"secret-w"_s;

QStringList names(const std::vector<PluginDB>& rows) {
    QStringList out;
    for (const PluginDB& row : rows) {
        out << row.name.value_or(QString());
    }
    return out;
}

QStringList names(const QList<PlugManageModel>& list) {
    QStringList out;
    for (const PlugManageModel& model : list) {
        out << model.iconName;
    }
    return out;
}

QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& signal : spy) {
        out << signal.first().toString();
    }
    return out;
}

// A store that refuses every change of a plugin row for as long as this lives.
class RefusedPluginWrites {
public:
    explicit RefusedPluginWrites(const QString& file) {
        ok_ = sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(
                  db_, "CREATE TRIGGER refuse BEFORE UPDATE ON PluginDB BEGIN SELECT RAISE(ABORT, 'no'); END",
                  nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~RefusedPluginWrites() {
        sqlite3_exec(db_, "DROP TRIGGER IF EXISTS refuse", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool ok() const { return ok_; }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

class WorkPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        static auto* environment = new testsupport::TestEnvironment(Reachability::kViaWiFi);
        ASSERT_EQ(platform.start(environment->folder()), QString());
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        platform.services.setReply(u"/pluginapi/getList"_s,
                                   worktest::pluginList(platform.services.baseUrl()));
        // Every figure's reply, answered or failed, is logged on the main thread just before the
        // presenter gets it: a test waits for that count instead of for a time.
        Log::setSink([this](const QString& line) {
            if (line.contains(u"response:"_s) &&
                (line.contains(u"/plugin/stat"_s) || line.contains(u"/plugin/hop"_s) ||
                 line.contains(u":1/x"_s))) {
                ++figureReplies;
            }
        });
    }
    void TearDown() override {
        Log::setSink({});
        LogicManager::sharedLogicManager().logout();
        EXPECT_TRUE(drainQueues());
    }
    // Each test signs in its own agent, so each has a store of its own, and takes the service's list.
    void signIn(const QString& pin) {
        platform.server.addAccount(pin, kPassword);
        ASSERT_EQ(testsupport::signIn(pin, kPassword), QString());
        session = CurrentSession::current();
        ASSERT_TRUE(session && session->store());
        store = session->store();
        bool done = false;
        session->requests().getPlugin([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done && plugin(11).has_value(); }));
    }
    std::optional<PluginDB> plugin(qint64 id) const {
        return store->main().findFirst(&PluginDB::pluginId, id);
    }
    void change(qint64 id, const std::function<void(PluginDB&)>& edit) {
        std::optional<PluginDB> row = plugin(id);
        ASSERT_TRUE(row) << id;
        edit(*row);
        ASSERT_TRUE(store->write([&](store::WriteContext& w) { w.update(*row); }));
    }
    QStringList figureTypesAsked() const {
        QStringList types;
        for (const HttpServices::Received& r : platform.services.received(u"/plugin/stat"_s)) {
            types << r.query.queryItemValue(u"types"_s);
        }
        return types;
    }

    testsupport::LoopbackPlatform platform;
    std::shared_ptr<Session> session;
    std::shared_ptr<store::Store> store;
    std::atomic<int> figureReplies = 0;
};

TEST_F(WorkPresenterTest, TheWorkCentresRowsComeFromTheStoreAndEachFigureFromItsPluginsAddress) {
    signIn(u"workagent"_s);
    platform.services.clearReceived();
    WorkCentrePlugins plugins(session);
    QSignalSpy figures(&plugins, &WorkCentrePlugins::figureChanged);
    plugins.reload();
    // Shown data plugins of any position; the work centre's shown function plugins; both by "sort".
    EXPECT_EQ(names(plugins.statistics()), QStringList({u"今日咨询"_s, u"今日订单"_s}));
    EXPECT_EQ(names(plugins.functions()), QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s}));
    EXPECT_EQ(plugins.figures(), std::vector<QString>({u"--"_s, u"--"_s})) << "before the answers";
    ASSERT_TRUE(waitUntil([&] { return figures.count() == 2; }));
    EXPECT_EQ(plugins.figures(), std::vector<QString>({u"42"_s, u"11"_s}));
    QStringList asked = figureTypesAsked();
    asked.sort();
    EXPECT_EQ(asked, QStringList({u"consult_today"_s, u"order_today"_s}));
    const HttpServices::Received first = platform.services.received(u"/plugin/stat"_s).first();
    EXPECT_EQ(first.query.queryItemValue(u"pin"_s), u"workagent"_s);

    // A figure that cannot be had keeps what shows: the stored value, else "--".
    struct Case {
        const char* what;
        QByteArray body;
        int status;
    };
    const Case failures[] = {{"an empty body", QByteArray(), 200},
                             {"a body too large", QByteArray(70000, '7'), 200}};
    change(12, [](PluginDB& p) { p.stactisValue = u"昨日 9"_s; });
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        platform.services.setReply(u"/plugin/stat"_s, c.body, c.status, "text/plain");
        figures.clear();
        figureReplies = 0;
        plugins.reload();
        ASSERT_TRUE(waitUntil([&] { return figureReplies == 2; }));
        EXPECT_EQ(figures.count(), 0);
        EXPECT_EQ(plugins.figures(), std::vector<QString>({u"--"_s, u"昨日 9"_s}));
    }
    // A plugin whose address answers nothing at all (plugin 13 names a closed port).
    platform.services.clearReplies();
    platform.services.setReply(u"/pluginapi/getList"_s, worktest::pluginList(platform.services.baseUrl()));
    change(13, [](PluginDB& p) { p.load = true; });
    figures.clear();
    figureReplies = 0;
    plugins.reload();
    ASSERT_EQ(names(plugins.statistics()), QStringList({u"今日咨询"_s, u"今日订单"_s, u"退款数"_s}));
    ASSERT_TRUE(waitUntil([&] { return figureReplies == 3; }));
    EXPECT_EQ(figures.count(), 2);
    EXPECT_EQ(plugins.figures(), std::vector<QString>({u"42"_s, u"11"_s, u"--"_s}));
}

// A data plugin's address is the plugin list's: a service of this machine that the endpoints do not name
// (the diagnostics console, say) is never asked for a figure, neither at its own address nor through a
// redirect from the platform's own host. The tiles keep what they showed.
TEST_F(WorkPresenterTest, AFigureIsNeverAskedOfAServiceHereThatTheEndpointsDoNotName) {
    testsupport::CountingListener console;
    ASSERT_TRUE(console.isListening());
    const QString consoleUrl = u"http://127.0.0.1:%1/plugin/stat"_s.arg(console.port());
    platform.services.server().route(u"/plugin/hop"_s, [consoleUrl] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", consoleUrl.toUtf8());
        return response;
    });
    signIn(u"hopagent"_s);
    change(11, [&](PluginDB& p) { p.request_url = platform.services.baseUrl() + u"/plugin/hop"_s; });
    change(12, [&](PluginDB& p) { p.request_url = consoleUrl; });
    WorkCentrePlugins plugins(session);
    QSignalSpy figures(&plugins, &WorkCentrePlugins::figureChanged);
    figureReplies = 0;
    plugins.reload();
    ASSERT_TRUE(waitUntil([&] { return figureReplies == 2; }));
    EXPECT_EQ(figures.count(), 0);
    EXPECT_EQ(plugins.figures(), std::vector<QString>({u"--"_s, u"--"_s}));
    EXPECT_EQ(console.connections(), 0);
}

TEST_F(WorkPresenterTest, AFiguresReplyAfterALaterReadOrAfterThePresenterIsGoneDoesNothing) {
    signIn(u"lateagent"_s);
    auto plugins = std::make_unique<WorkCentrePlugins>(session);
    QSignalSpy figures(plugins.get(), &WorkCentrePlugins::figureChanged);

    // The first read's replies are held; the list changes before they come.
    platform.services.holdReplies(u"/plugin/stat"_s, QString(), 2);
    plugins->reload();
    ASSERT_TRUE(waitUntil([&] { return platform.services.heldReplies().count() == 2; }));
    change(11, [](PluginDB& p) { p.load = false; });
    plugins->reload();
    ASSERT_EQ(names(plugins->statistics()), QStringList{u"今日订单"_s});
    ASSERT_TRUE(waitUntil([&] { return figures.count() == 1; }));
    EXPECT_EQ(plugins->figures(), std::vector<QString>{u"11"_s});
    figureReplies = 0;
    platform.services.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] { return figureReplies == 2; }));
    EXPECT_EQ(figures.count(), 1) << "the first read's figures are not the plugins' now in their places";
    EXPECT_EQ(plugins->figures(), std::vector<QString>{u"11"_s});

    // Gone before its replies: nothing is touched (the sanitizer would say so).
    platform.services.holdReplies(u"/plugin/stat"_s, QString(), 1);
    plugins->reload();
    ASSERT_TRUE(waitUntil([&] { return platform.services.heldReplies().count() == 1; }));
    plugins.reset();
    figureReplies = 0;
    platform.services.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] { return figureReplies == 1; }));

    // Without a session: empty lists.
    WorkCentrePlugins none(nullptr);
    QSignalSpy changed(&none, &WorkCentrePlugins::changed);
    none.reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(none.statistics().empty());
    EXPECT_TRUE(none.functions().empty());
}

TEST_F(WorkPresenterTest, TheAgentsChoiceOfPluginsIsWrittenAndSurvivesAReload) {
    signIn(u"choiceagent"_s);
    PluginChoice choice(session);
    QSignalSpy busy(&choice, &Presenter::busy);
    QSignalSpy ended(&choice, &Presenter::busyEnded);
    choice.load(1);
    EXPECT_FALSE(choice.isLoaded());
    ASSERT_TRUE(waitUntil([&] { return choice.isLoaded(); }));
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    // Data plugins and the other position's are not chosen here.
    EXPECT_EQ(names(choice.shown()), QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s}));
    EXPECT_EQ(names(choice.hidden()), QStringList({u"隐藏插件"_s, u"经营概况"_s}));

    // Indexes outside their list change nothing.
    struct Refused {
        const char* what;
        std::function<bool()> change;
    };
    const Refused refused[] = {
        {"show -1", [&] { return choice.show(-1); }},
        {"show 2", [&] { return choice.show(2); }},
        {"hide 3", [&] { return choice.hide(3); }},
        {"exchange 0 3", [&] { return choice.exchange(0, 3); }},
        {"exchange -1 0", [&] { return choice.exchange(-1, 0); }},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(r.change()) << r.what;
    }
    EXPECT_EQ(names(choice.shown()), QStringList({u"订单管理"_s, u"网页插件"_s, u"外部应用"_s}));

    ASSERT_TRUE(choice.show(0)); // 隐藏插件 to the end of the shown
    ASSERT_TRUE(choice.hide(0)); // 订单管理 to the end of the hidden
    ASSERT_TRUE(choice.exchange(0, 2));
    EXPECT_EQ(names(choice.shown()), QStringList({u"隐藏插件"_s, u"外部应用"_s, u"网页插件"_s}));

    // A store that refuses: the agent is told, the lists and the stored rows stay.
    {
        RefusedPluginWrites refuse(store->filePath());
        ASSERT_TRUE(refuse.ok());
        QSignalSpy toasts(&choice, &Presenter::toast);
        EXPECT_FALSE(choice.save());
        EXPECT_EQ(texts(toasts), QStringList{u"保存失败"_s});
        EXPECT_EQ(names(choice.shown()), QStringList({u"隐藏插件"_s, u"外部应用"_s, u"网页插件"_s}));
        EXPECT_EQ(plugin(24)->load, false);
    }

    QSignalSpy announced(&Session::announcer(), &SessionAnnouncer::pluginsChanged);
    const std::optional<PluginDB> chatPluginBefore = plugin(32);
    busy.clear();
    ASSERT_TRUE(choice.save());
    EXPECT_EQ(texts(busy), QStringList{u"保存中"_s});
    EXPECT_EQ(announced.count(), 1);
    struct Stored {
        qint64 id;
        bool load;
        qint64 sort;
    };
    for (const Stored& s : {Stored{24, true, 1}, Stored{23, true, 2}, Stored{22, true, 3},
                            Stored{25, false, 1}, Stored{21, false, 2}}) {
        const std::optional<PluginDB> row = plugin(s.id);
        ASSERT_TRUE(row) << s.id;
        EXPECT_EQ(row->load, s.load) << s.id;
        EXPECT_EQ(row->sort, s.sort) << s.id;
    }
    EXPECT_EQ(plugin(32)->sort, chatPluginBefore->sort) << "the chat's plugins are another position's";

    // The choice is what a new manager and the work centre read, also after the service's list came again.
    PluginChoice again(session);
    again.load(1);
    ASSERT_TRUE(waitUntil([&] { return again.isLoaded(); }));
    EXPECT_EQ(names(again.shown()), QStringList({u"隐藏插件"_s, u"外部应用"_s, u"网页插件"_s}));
    EXPECT_EQ(names(again.hidden()), QStringList({u"经营概况"_s, u"订单管理"_s}));
    WorkCentrePlugins centre(session);
    centre.reload();
    EXPECT_EQ(names(centre.functions()), QStringList({u"隐藏插件"_s, u"外部应用"_s, u"网页插件"_s}));
}

// The manager made without a session (signed out) has nothing to write and tells no screen: its save
// before and after its lists are read calls on no session.
TEST_F(WorkPresenterTest, ThePluginChoiceWithoutASessionSavesNothingAndTellsNoScreen) {
    PluginChoice choice(nullptr);
    QSignalSpy announced(&Session::announcer(), &SessionAnnouncer::pluginsChanged);
    QSignalSpy toasts(&choice, &Presenter::toast);
    EXPECT_TRUE(choice.save()) << "nothing read, nothing to write";
    choice.load(1);
    ASSERT_TRUE(waitUntil([&] { return choice.isLoaded(); }));
    EXPECT_TRUE(choice.shown().isEmpty());
    EXPECT_TRUE(choice.hidden().isEmpty());
    EXPECT_FALSE(choice.save()) << "no store to write into";
    EXPECT_EQ(texts(toasts), QStringList{u"保存失败"_s});
    EXPECT_EQ(announced.count(), 0);
}

TEST_F(WorkPresenterTest, ADataPluginsSwitchIsStoredAndAFailedOneShowsWhatIsStored) {
    signIn(u"dataagent"_s);
    DataPluginList list(session);
    QSignalSpy rowChanged(&list, &DataPluginList::rowChanged);
    list.load();
    ASSERT_TRUE(waitUntil([&] { return list.isLoaded(); }));
    QSignalSpy announced(&Session::announcer(), &SessionAnnouncer::pluginsChanged);
    // Every data plugin, shown or not, whatever its position, by "sort".
    EXPECT_EQ(names(list.rows()), QStringList({u"今日咨询"_s, u"今日订单"_s, u"退款数"_s}));

    list.toggle(2);
    ASSERT_EQ(rowChanged.count(), 1);
    EXPECT_EQ(rowChanged.first().first().toInt(), 2);
    EXPECT_EQ(list.rows()[2].load, true);
    EXPECT_EQ(plugin(13)->load, true);
    EXPECT_EQ(announced.count(), 1);
    WorkCentrePlugins centre(session);
    centre.reload();
    EXPECT_EQ(names(centre.statistics()), QStringList({u"今日咨询"_s, u"今日订单"_s, u"退款数"_s}));

    // The stored flag is flipped, not the one the screen had: another switch of the same plugin counts.
    change(11, [](PluginDB& p) { p.load = false; });
    list.toggle(0);
    EXPECT_EQ(plugin(11)->load, true);
    EXPECT_EQ(list.rows()[0].load, true);

    // A refused save and a row gone from the store: the row stays as it was, nothing is announced.
    announced.clear();
    rowChanged.clear();
    {
        RefusedPluginWrites refuse(store->filePath());
        ASSERT_TRUE(refuse.ok());
        list.toggle(1);
    }
    ASSERT_TRUE(store->write([&](store::WriteContext& w) {
        w.removeWhere<PluginDB>(store::key(&PluginDB::pluginId) == qint64(13));
    }));
    list.toggle(2);
    list.toggle(3);
    list.toggle(-1);
    ASSERT_EQ(rowChanged.count(), 2);
    EXPECT_EQ(plugin(12)->load, true);
    EXPECT_EQ(list.rows()[1].load, true);
    EXPECT_EQ(list.rows()[2].load, true);
    EXPECT_EQ(announced.count(), 0);

    // Read again after the service's list came again: the choices stay.
    DataPluginList again(session);
    again.load();
    ASSERT_TRUE(waitUntil([&] { return again.isLoaded(); }));
    const auto loadOf = [&](const QString& name) -> std::optional<bool> {
        for (const PluginDB& row : again.rows()) {
            if (row.name == name) {
                return row.load;
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(again.rows().size(), 3u);
    EXPECT_EQ(loadOf(u"今日咨询"_s), true);
    EXPECT_EQ(loadOf(u"今日订单"_s), true);
    EXPECT_EQ(loadOf(u"退款数"_s), false) << "the service's own flag for a plugin it lists anew";
}

} // namespace
