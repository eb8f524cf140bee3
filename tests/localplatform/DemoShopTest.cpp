// The demo shop as the agent's app meets it under the run command: the
// endpoints file names every host the app fetches from or uploads to, and the
// customers' messages, cards, nicknames and presence come out whole through
// the app's own handlers and requests into a real SQLite store. The platform
// prints a line for every message the agent sends.
#include "DemoShop.h"
#include "ControlService.h"
#include "CustomerSimulator.h"
#include "DemoContacts.h"
#include "DemoCustomers.h"
#include "DemoData.h"
#include "DemoSite.h"
#include "DemoSync.h"
#include "DemoTransfer.h"
#include "LocalEndpoints.h"
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"
#include "PictureHost.h"
#include "SimulatorMedia.h"
#include "WholePlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/PluginDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "NetManager/ConnectionManager.h"
#include "Utility/FaceHelper.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "protocol/SessionFacts.h"
#include "request/HttpPluginRequests.h"
#include "request/RequestContext.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"
#include "viewController/workcenter/workCenterController.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>

using testsupport::waitUntil;

namespace {

// Runs the agent's app and the local platform side by side and checks what the app makes of the
// demo data. Two tests stand alone: one starts a whole platform and moves files through
// ObxManager, the other hands simulated message bodies straight to FaceHelper. The rest share
// DemoCustomersTest, whose SetUp starts the servers, writes the endpoints file and signs the agent
// in. Their results come asynchronously, so a test triggers something, polls with waitUntil and
// only then compares. The app's parts are shared objects that outlive a test, so TearDown signs
// out and drains the queues.
const QString kCustomerApp = QLatin1String(ControlService::kCustomerApp);

// Built on the first call and never deleted, so one environment, with the network given as WiFi,
// serves every test that asks for it.
testsupport::TestEnvironment& env() {
    static auto* environment = new testsupport::TestEnvironment(Reachability::kViaWiFi);
    return *environment;
}

// What one transfer through the app's storage client ended with.
struct Transfer {
    // True only when the final call reported success without its failed flag.
    bool ok = false;
    // What the final call handed over; for a download these are the fetched bytes.
    QVariant result;
};

// The caller's start function receives the block and must launch the transfer with it. An empty
// return means that no final call came within 15 seconds, while a transfer that ended badly still
// gives a value, with ok false. Callers therefore assert has_value() before they look at ok.
std::optional<Transfer> waitForTransfer(const std::function<void(ObxManager::Block)>& start) {
    std::optional<Transfer> done;
    start([&](bool success, const QVariant& result, bool failed, bool progress, int) {
        // Progress calls must leave done empty, or the wait would end at the first of them with a
        // result that is not final.
        if (!progress) {
            done = Transfer{success && !failed, result};
        }
    });
    waitUntil([&] { return done.has_value(); }, 15000);
    return done;
}

// Under the run command the app knows the platform only from the endpoints file; every host a
// picture, an upload or a goods link names must lead to the platform.
TEST(DemoEndpointsTest, TheEndpointsFileNamesEveryHostTheAppFetchesFromAndUploadsTo) {
    env();
    testsupport::WholePlatform platform;
    // An empty string means success here and in the other set-up calls; comparing with QString()
    // makes a failure print the text that came back.
    ASSERT_EQ(platform.start(env().folder() + QStringLiteral("/whole")), QString());
    // Must come before the first transfer: without these endpoints the image address below would
    // not lead to the local platform.
    ASSERT_EQ(ConnectionManager::loadEndpointsFile(platform.endpointsFile), QString());
    // The port is read from the running service, so the expected host can be built only after
    // start().
    const QString host = QStringLiteral("127.0.0.1:%1").arg(platform.services.port());
    ObxManager manager;

    // A picture a message names on one of the maker's distribution hosts.
    const QByteArray picture = SimulatorMedia::makePicture();
    // The picture is registered as /demo/cup.jpg, while the message names /ee/tql/demo/cup.jpg.
    // The fetch passes only if the longer path is resolved to the one registered here.
    platform.pictures.addPicture(QStringLiteral("/demo/cup.jpg"), picture);
    const auto fetched = waitForTransfer([&](ObxManager::Block block) {
        manager.startDownLoad(RequestContext({}),
                              QStringLiteral("http://img10.qwshop.example/ee/tql/demo/cup.jpg"), 0,
                              QStringLiteral("cup"), QSizeF(0, 0), 0, std::move(block));
    });
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->ok);
    // Comparing the bytes rules out an answer that counted as a success but carried other content.
    EXPECT_EQ(fetched->result.toByteArray(), picture);

    // A picture the signed-in agent sends goes to the picture-upload service.
    testsupport::RequestFacts session;
    // The upload goes out under this pin; the download above ran with an empty context.
    session.set([&](SessionFacts& f) { f.pin = testsupport::WholePlatform::kDemoPin; });
    const auto uploaded = waitForTransfer([&](ObxManager::Block block) {
        // Here the argument after the file name is 0 and the bytes arrive in platform.pictures;
        // the reply.xml upload further down passes 1 and arrives in platform.storage.
        manager.startUpLoad(session.context(), QStringLiteral("photo.jpg"), 0, picture,
                            QStringLiteral("photo"), 0, std::move(block));
    });
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_TRUE(uploaded->ok);
    // This has to stop the test on failure, because first() may not be called on an empty list.
    // Exactly one also shows that the picture was not sent twice.
    ASSERT_EQ(platform.pictures.uploads().size(), 1);
    EXPECT_EQ(platform.pictures.uploads().first().picture, picture);

    // The storage record the app starts from names the platform's storage, and a signed upload lands there.
    auto record = std::make_shared<NSObxModel>();
    // Checked before the test sets anything on the record, so the host can only be the one the
    // record starts with.
    EXPECT_EQ(record->obxHostName(), host);
    // The upload is signed with these keys, so they are taken from the storage that will check
    // them.
    record->setObxAccessKey(platform.storage.accessKey());
    record->setObxSercretkey(platform.storage.secretKey());
    record->setObxTimeout(QStringLiteral("60"));
    manager.setObxModel(record);
    const auto stored = waitForTransfer([&](ObxManager::Block block) {
        manager.startUpLoad(RequestContext({}), QStringLiteral("reply.xml"), 1, QByteArrayLiteral("<r/>"),
                            QStringLiteral("reply"), 0, std::move(block));
    });
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->ok);
    // The app's own report is not enough: the object must be found in the storage under the name
    // it was uploaded with.
    EXPECT_TRUE(platform.storage.hasObject(QStringLiteral("reply.xml")));

    // The demo goods' addresses are goods links to the app.
    MessageDB link;
    link.msgContent =
        QStringLiteral("https://%1/100002.html").arg(QLatin1String(LocalEndpoints::kGoodsPageHost));
    EXPECT_TRUE(link.hasGoodsLink());

    // The sign-in hands the agent the storage's host and keys.
    const QJsonObject signIn = LocalEndpoints::storageSignIn(platform.services, platform.storage);
    EXPECT_EQ(signIn.value(QStringLiteral("obxHost")).toString(), host);
    EXPECT_EQ(signIn.value(QStringLiteral("obxAccessKey")).toString(), platform.storage.accessKey());
}

// The faces the demo customers write are all in the app's face table: drawn as pictures, never shown raw.
TEST(DemoWordsTest, EveryFaceTheCustomersWriteIsInTheFaceTable) {
    MessageServer server;
    // listen() is not called on the server, because only the bodies the customer composes are
    // needed here and they go directly to the face table.
    CustomerSimulator customer(server, QStringLiteral("buyer_li"), kCustomerApp, testsupport::kAgentPin);
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    const QJsonObject words = DemoData::data().value(QStringLiteral("customerWords")).toObject();
    for (const char* kind : {"face", "bigface"}) {
        // One call of body() is made for each entry of the list, so the loop covers the whole list
        // as long as body() moves on by one entry each time.
        const qsizetype count = words.value(QLatin1String(kind)).toArray().size();
        // With an empty or missing list the loop below would pass without checking anything.
        ASSERT_GT(count, 0) << kind;
        for (qsizetype i = 0; i < count; ++i) {
            const QString content =
                customer.body(QLatin1String(kind)).second.value(QStringLiteral("content")).toString();
            SCOPED_TRACE(content.toStdString());
            // Guards the checks below: content without a face code would pass the "not shown raw"
            // test for nothing.
            ASSERT_TRUE(content.contains(QStringLiteral("#E-")));
            if (QByteArray(kind) == "bigface") {
                EXPECT_TRUE(faces.isBigFace(content));
            } else {
                // In a QTextDocument an inline picture appears in the plain text as a single
                // placeholder character. A leftover #E- therefore means that some code was not
                // turned into a picture.
                EXPECT_FALSE(
                    faces.coverMsgToAttr(content, 16)->toPlainText().contains(QStringLiteral("#E-")));
            }
        }
    }
    // So are those of the chat history the shop keeps.
    for (const QJsonValue& log : DemoData::data().value(QStringLiteral("chatLogs")).toObject()) {
        // Entries without any face pass too, since only leftover codes are looked for.
        for (const QJsonValue& item : log.toArray()) {
            const QString content = item[QStringLiteral("content")].toString();
            EXPECT_FALSE(faces.coverMsgToAttr(content, 16)->toPlainText().contains(QStringLiteral("#E-")))
                << content.toStdString();
        }
    }
    // A customer's own words get a face of the table as well.
    const QString own =
        customer.body(QStringLiteral("face"), QStringLiteral("好的")).second.value("content").toString();
    // The customer's words must stay in front, with the face added after them.
    EXPECT_TRUE(own.startsWith(QStringLiteral("好的")));
    EXPECT_FALSE(faces.coverMsgToAttr(own, 16)->toPlainText().contains(QStringLiteral("#E-")));
}

// Fixture for a signed-in agent facing a platform filled with demo data. The order of its members
// matters: platform comes first because server and services refer into it, control takes server,
// storage and media, and demo takes control. C++ builds members in the order declared and destroys
// them in reverse, so a member must stay below those it is given.
class DemoCustomersTest : public ::testing::Test {
protected:
    // The steps depend on each other. The handlers are installed before the sign-in, because the
    // app starts asking for the agent's data as soon as it is signed in, and the endpoints file
    // must be written before the client is pointed at it.
    void SetUp() override {
        env();
        // Comes before the installs because the base URL handed to DemoSync and media has to name
        // the running service.
        ASSERT_EQ(platform.start(env().folder()), QString());
        DemoShop::install(server);
        DemoSync::install(server, services.baseUrl());
        DemoContacts::install(server);
        storage.install(services.server());
        pictures.install(services.server());
        site.install(services.server());
        media.install(pictures, storage, services.baseUrl());
        // The endpoints file as the run command's platform writes it.
        const QString file = env().folder() + QStringLiteral("/demo-endpoints.json");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(LocalEndpoints::make(services, server.address())).toJson());
        // Closing writes out what QFile still buffers, so the file is complete when it is read in
        // the next step.
        out.close();
        // The file is handed over twice, to ConnectionManager directly and through
        // pointClientAt(), and both must happen before signIn().
        ASSERT_EQ(ConnectionManager::loadEndpointsFile(file), QString());
        ASSERT_EQ(testsupport::pointClientAt(file), QString());
        ASSERT_EQ(testsupport::signIn(), QString());
    }

    // GoogleTest calls this even when an ASSERT stopped SetUp, so the agent may not be signed in
    // here; that is why the login state is asked first.
    void TearDown() override {
        if (LogicManager::sharedLogicManager().isLogined()) {
            LogicManager::sharedLogicManager().logout();
        }
        // The fixture holds no DemoTransfer object whose end would clear its state, so it is reset
        // by this call.
        DemoTransfer::reset();
        // Queued work is finished while the servers still exist, as the members are destroyed only
        // after TearDown, and nothing is left over for the next test.
        EXPECT_TRUE(testsupport::drainQueues());
    }

    // The store keeps a customer under the key getAppPin() makes from his pin and his app, not
    // under the bare pin. The result is empty both when no store is open and when he has no row
    // yet, so a test can poll this before his first message has arrived.
    std::optional<UserDB> customerRow(const QString& pin) const {
        auto store = CurrentSession::currentStore();
        return store ? store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(pin, kCustomerApp))
                     : std::nullopt;
    }

    // Reads the store afresh on each call, so a poll sees the cards added or filled since the last
    // one. Without an open store the list is empty.
    std::vector<MessageExtendInfoDB> cards() const {
        auto store = CurrentSession::currentStore();
        return store ? store->main().fetch<MessageExtendInfoDB>() : std::vector<MessageExtendInfoDB>();
    }

    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    HttpServices& services = platform.services;
    ObjectStorage storage{QStringLiteral("AK-local"), QStringLiteral("SK-local")};
    PictureHost pictures;
    DemoSite site;
    SimulatorMedia media;
    ControlService control{server, storage, media, testsupport::kAgentPin};
    DemoCustomers demo{control, server};
};

TEST_F(DemoCustomersTest, ACustomerComesWithHisNicknameAndPresenceAndTheAgentSeesHisPresenceChange) {
    const QString customer = QStringLiteral("buyer_wang");
    // This message is the test's only trigger; the row, the nickname and the first presence must
    // all follow from it.
    ASSERT_NE(control.send(customer, QStringLiteral("text")), 0);
    // His card names him; the presence query finds him away, as the demo file says.
    ASSERT_TRUE(waitUntil([&] {
        const auto row = customerRow(customer);
        // The nickname comes with the card and the presence with its own query, so the wait ends
        // only when both are in the row.
        return row && row->nick == QStringLiteral("王先生") && row->presence == 6;
    })) << customerRow(customer).value_or(UserDB()).nick.value_or(QString()).toStdString();
    // The presence goes from 6 to 1, 0 and 2. Each value differs from the one before, so a row
    // that was not updated cannot pass.
    for (const int presence : {1, 0, 2}) {
        SCOPED_TRACE(presence);
        demo.setPresence(customer, presence);
        // The row can be dereferenced without a check because the wait above has already found it.
        EXPECT_TRUE(waitUntil([&] { return customerRow(customer)->presence == presence; }));
    }
}

TEST_F(DemoCustomersTest, GoodsLinksProductsAndOrdersBecomeFilledCardsWithTheirPictures) {
    const QString customer = QStringLiteral("buyer_li");
    // All three go out before any card is awaited, so the cards below are found by their content
    // and not by the order in which they come.
    for (const char* kind : {"goods", "product", "order"}) {
        ASSERT_NE(control.send(customer, QLatin1String(kind)), 0) << kind;
    }
    // The agent recommends goods with the page's plain address.
    const QString recommended = QStringLiteral("http://item.shop.example/100003.html");
    // sendMsgToUser() is given the customer's row, so that row must exist before the agent can
    // write.
    ASSERT_TRUE(waitUntil([&] { return customerRow(customer).has_value(); }));
    ChatLogic::shared()->sendMsgToUser(recommended, customerRow(customer), 1);
    const QString base = services.baseUrl();
    struct Expected {
        const char* what;
        // Picks this card out of all the stored ones; the fields below are what it must hold once
        // it is filled.
        std::function<bool(const MessageExtendInfoDB&)> is;
        QString title;
        QString price;
        QString image;
    };
    // The goods link and the goods card share title, price and picture, so the link is found by
    // its address and the card by msgPId. The order card shows the total: two flasks at 89.00 make
    // 178.00.
    const Expected expected[] = {
        {"goods link",
         [](const MessageExtendInfoDB& c) {
             return c.isChatInfo == false &&
                    c.msgUrl == QStringLiteral("https://item.shop.example/100001.html");
         },
         QStringLiteral("保温杯 500ml 不锈钢"), QStringLiteral("89.00"),
         base + QStringLiteral("/img/100001.jpg")},
        {"goods card", [](const MessageExtendInfoDB& c) { return c.msgPId == QStringLiteral("100001"); },
         QStringLiteral("保温杯 500ml 不锈钢"), QStringLiteral("89.00"),
         base + QStringLiteral("/img/100001.jpg")},
        {"agent's goods link", [&](const MessageExtendInfoDB& c) { return c.msgUrl == recommended; },
         QStringLiteral("陶瓷餐具套装 16件"), QStringLiteral("158.00"),
         base + QStringLiteral("/img/100003.jpg")},
        // The customer's first order: two flasks.
        {"order card",
         [](const MessageExtendInfoDB& c) { return c.msgOrder == QStringLiteral("20260105001"); },
         QStringLiteral("普通订单"), QStringLiteral("178.00"), base + QStringLiteral("/img/100001.jpg")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.what);
        std::optional<MessageExtendInfoDB> card;
        const bool filled = waitUntil(
            [&] {
                for (const MessageExtendInfoDB& c : cards()) {
                    // A matching row with an empty title is a card still waiting for its details,
                    // so polling goes on. If several rows match, the last one is kept.
                    if (e.is(c) && !c.msgTitle.value_or(QString()).isEmpty()) {
                        card = c;
                    }
                }
                return card.has_value();
            },
            10000);
        // Without a card the dereferences below would be invalid, so this ends the test.
        ASSERT_TRUE(filled);
        EXPECT_EQ(card->msgTitle, e.title);
        EXPECT_EQ(card->msgPrice, e.price);
        EXPECT_EQ(card->msgImage, e.image);
        // The card's picture is there to load.
        std::optional<QImage> image;
        QObject context;
        ImageLoader::shared().load(QUrl(e.image), &context, [&](const QImage& loaded) { image = loaded; });
        ASSERT_TRUE(waitUntil([&] { return image.has_value(); }));
        // has_value() says only that the loader answered; a null image has no pixels and does not
        // count as a picture.
        EXPECT_FALSE(image->isNull());
    }
}

TEST_F(DemoCustomersTest, EveryMessageTheAgentSendsMakesOneLine) {
    const QString customer = QStringLiteral("buyer_li");
    ASSERT_NE(control.send(customer, QStringLiteral("text")), 0);
    ASSERT_TRUE(waitUntil([&] { return customerRow(customer).has_value(); }));
    ChatLogic::shared()->sendMsgToUser(QStringLiteral("稍等#E-微笑"), customerRow(customer), 1);
    // The line is made from what the server received, so the test waits until a chat message has
    // been recorded there.
    ASSERT_TRUE(waitUntil([&] { return !server.received(QStringLiteral("chat_message")).isEmpty(); }));
    EXPECT_EQ(DemoCustomers::agentLine(server.received(QStringLiteral("chat_message")).last()),
              QStringLiteral("agent → buyer_li: 稍等#E-微笑"));
    // Nothing else the agent's app says makes a line.
    for (const QJsonObject& message : server.received()) {
        // received() without an argument covers messages of every type, so what the app sent while
        // signing in is checked here too.
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type != u"chat_message") {
            EXPECT_EQ(DemoCustomers::agentLine(message), QString()) << type.toStdString();
        }
    }
}

TEST_F(DemoCustomersTest, TheWorkCentreHasTheShopItsFiguresAndAPluginForEveryShopScreen) {
    // The shop's name comes with the agent's own data after the sign-in.
    ASSERT_TRUE(waitUntil([] {
        return LogicManager::sharedLogicManager().getCurrentShop().shopName ==
               QStringLiteral("悦享生活旗舰店");
    }));

    bool fetched = false;
    ChatLogic::shared()->getPlugin(true, [&] { fetched = true; });
    const auto plugins = [] {
        auto store = CurrentSession::currentStore();
        return store ? store->main().fetch<PluginDB>() : std::vector<PluginDB>();
    };
    // The callback alone is not enough. The wait also asks for at least 17 stored plugins, so that
    // the loop below does not run over a half-filled list.
    ASSERT_TRUE(waitUntil([&] { return fetched && plugins().size() >= 17; }));

    // The loop only collects; the sets are compared whole after it, so a missing screen and an
    // unexpected one both fail. Two plugins leading to the same screen count once.
    QSet<int> screens;
    QSet<QString> chatFunctions;
    int figuresShown = 0;
    int figuresHidden = 0;
    int webPages = 0;
    for (const PluginDB& plugin : plugins()) {
        const QString name = plugin.name.value_or(QString());
        SCOPED_TRACE(name.toStdString());
        const qint64 category = plugin.category_id.value_or(0);
        const bool shown = plugin.load.value_or(false);
        // Category 6 holds the statistics figures. It is tested first, whatever the position, and
        // hidden figures are fetched too because the agent can switch them on.
        if (category == 6) {
            (shown ? figuresShown : figuresHidden)++;
            // Its figure, as the statistics tile asks for it.
            std::optional<QString> figure;
            // Both callbacks set figure, the failure one to an empty string. A failed request thus
            // ends the wait at once and is caught by the isEmpty() check, not by a timeout.
            HttpPluginData::requestWithUrl(
                LogicManager::sharedLogicManager().requestContext(), plugin.request_url.value_or(QString()),
                plugin.start_args.value_or(QString()), [&](const QString& text) { figure = text; },
                [&] { figure = QString(); });
            ASSERT_TRUE(waitUntil([&] { return figure.has_value(); }));
            EXPECT_FALSE(figure->isEmpty());
            // A figure of 0 fails as well: the demo shop must have something to show on each tile.
            EXPECT_NE(*figure, QStringLiteral("0"));
        } else if (plugin.position_id == 1 && shown) {
            // pluginAction() tells what opening the plugin does. A built-in one adds its function
            // number to screens, while for a web page the kind alone is enough.
            const auto action = workCenterController::pluginAction(plugin);
            using Kind = workCenterController::PluginAction::Kind;
            EXPECT_TRUE(action.kind == Kind::BuiltIn || action.kind == Kind::OpenWeb);
            if (action.kind == Kind::BuiltIn) {
                screens.insert(action.function);
            }
        } else if (plugin.position_id == 2 && shown) {
            // In the chat, a category 1 plugin names its built-in function in start_args. For the
            // others start_args lists the parameters added to the page's address, as in the
            // goods.html case of the last test.
            if (category == 1) {
                chatFunctions.insert(plugin.start_args.value_or(QString()));
            } else {
                ++webPages;
                EXPECT_EQ(plugin.start_args, QStringLiteral("cpin,skuId,orderId"));
            }
        }
        // Every icon is there to load.
        std::optional<QImage> icon;
        // From here on every plugin is checked, hidden ones and those no branch above took
        // included.
        QObject context;
        ImageLoader::shared().load(QUrl(plugin.icon.value_or(QString())), &context,
                                   [&](const QImage& loaded) { icon = loaded; });
        ASSERT_TRUE(waitUntil([&] { return icon.has_value(); }));
        EXPECT_FALSE(icon->isNull());
    }
    // Orders, overview, customers, agents and agent statistics.
    EXPECT_EQ(screens, (QSet<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(chatFunctions,
              (QSet<QString>{QStringLiteral("customerOrder"), QStringLiteral("customerRemark"),
                             QStringLiteral("recommendProduct"), QStringLiteral("customerVisit")}));
    EXPECT_EQ(webPages, 1);
    EXPECT_GE(figuresShown, 1);
    EXPECT_GE(figuresHidden, 1); // left for the agent to switch on among the data plugins
}

TEST_F(DemoCustomersTest, TheShopsNoticesOfEveryKindReachTheAgentOnce) {
    const auto notices = [] {
        auto store = CurrentSession::currentStore();
        return store ? store->main().fetch<SystemMessageDB>() : std::vector<SystemMessageDB>();
    };
    // Pushed twice, as the platform does at each sign-in: stored once.
    for (int round = 0; round < 2; ++round) {
        // Both rounds push the same notices, so the app has to recognise the second set as already
        // stored.
        for (const QJsonObject& notice : DemoData::notices()) {
            server.push(notice);
        }
    }
    const qsizetype count = DemoData::notices().size();
    ASSERT_TRUE(waitUntil([&] { return qsizetype(notices().size()) >= count; }, 10000)) << notices().size();
    // The wait ends as soon as enough rows exist, perhaps while the second round is still being
    // handled. With 3 notices it would end at 3 rows, and a fourth could turn up only later, so
    // the queues are drained before the exact count.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(qsizetype(notices().size()), count);
    QSet<qint64> kinds;
    auto store = CurrentSession::currentStore();
    for (const SystemMessageDB& notice : notices()) {
        const auto group = store->main().get(notice.owerGroup);
        // A notice whose group is not stored fails here and is not counted as kind 0.
        ASSERT_TRUE(group.has_value());
        kinds.insert(group->goupType.value_or(0));
    }
    EXPECT_EQ(kinds, (QSet<qint64>{1, 2, 3}));

    // The picture each notice type names is served by the platform.
    const QJsonArray types = DemoSync::noticeTypes(services.baseUrl());
    // A shorter list would leave pictures unchecked without any failure, so its size is fixed
    // first.
    ASSERT_EQ(types.size(), 3);
    for (const QJsonValue& type : types) {
        const QString icon = type[QStringLiteral("icon")].toString();
        SCOPED_TRACE(icon.toStdString());
        std::optional<HttpResponse> answer;
        HttpRequest request;
        request.path = icon;
        HttpClient::shared().start(std::move(request),
                                   [&](const HttpResponse& response) { answer = response; });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->status, 200) << answer->error.toStdString();
        // Status 200 is not enough: the body must also decode as a picture.
        EXPECT_FALSE(QImage::fromData(answer->body).isNull());
    }
}

TEST_F(DemoCustomersTest, TheWebPluginsPagesAndTheRealNamePageAnswer) {
    struct Case {
        QString path;
        QString title;
        QString says;
    };
    const Case cases[] = {
        {QStringLiteral("/app/identify"), QStringLiteral("实名认证"), QStringLiteral("实名认证")},
        {QStringLiteral("/demo/notice.html"), QStringLiteral("店铺公告"), QStringLiteral("发货")},
        // What the chat plugin adds to its address; a customer's pin is escaped, markup is not run.
        {QStringLiteral("/demo/goods.html?cpin=buyer%3Cb%3E&skuId=100003&orderId=20260105001"),
         QStringLiteral("顾客在看"), QStringLiteral("陶瓷餐具套装 16件")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::optional<HttpResponse> answer;
        HttpRequest request;
        // Despite its name, path takes a whole address, here the base URL and the page's path with
        // its query.
        request.path = services.baseUrl() + c.path;
        HttpClient::shared().start(std::move(request),
                                   [&](const HttpResponse& response) { answer = response; });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->status, 200);
        const QString page = QString::fromUtf8(answer->body);
        EXPECT_TRUE(page.contains(QStringLiteral("<title>%1</title>").arg(c.title))) << page.toStdString();
        // For skuId=100003 the page must name the same product as the agent's goods link in the
        // cards test, so it has to look the number up.
        EXPECT_TRUE(page.contains(c.says)) << page.toStdString();
        // In the goods case cpin decodes to buyer followed by a bold tag, which would stand in the
        // page if the pin were written out as it is.
        EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    }
}

} // namespace
