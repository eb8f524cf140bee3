// The presenters of registration, password recovery and new-device verification without a window,
// against the local account service on loopback: which number the code is asked for, what the agent is
// told when a code or the server fails, what each hands on when it succeeds, and that a reply after the
// presenter is gone does nothing.
#include "HttpServices.h"

#include "presenter/login/AccountRegistration.h"
#include "presenter/login/DeviceVerification.h"
#include "presenter/login/PasswordRecovery.h"
#include "presenter/login/Registration.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The account operations go to this one path and are told apart by their ptype parameter. A reply
// or fault set for the path therefore affects whichever operation comes next, not a chosen one.
const QString kPath = u"/api"_s;
// No account has this number at the start of a test. The last step of the registration test does
// register it, but the service belongs to the fixture, so the next test finds it free again.
const QString kFreeNumber = u"13900000031"_s;
const QString kLeader = u"13800000002"_s; // has an account: demo_leader, demo123
const QString kAgent = u"13800000001"_s;  // has an account: demo_agent

// What a presenter told the agent.
struct Told {
    // The spies begin to record when this object is made. Tests that care only about the check
    // create it after the code has been sent, so that the earlier wait and its end are not
    // counted.
    explicit Told(Presenter& p)
        : toasts(&p, &Presenter::toast), busy(&p, &Presenter::busy), ended(&p, &Presenter::busyEnded) {}
    // Takes the first argument of each recorded signal, in order of arrival. Comparing the whole
    // list in a test therefore also catches a second, unexpected message.
    QStringList texts(const QSignalSpy& spy) const {
        QStringList out;
        for (const QList<QVariant>& t : spy) {
            out.append(t.first().toString());
        }
        return out;
    }
    QStringList toastTexts() const { return texts(toasts); }
    QStringList busyTexts() const { return texts(busy); }
    QSignalSpy toasts;
    QSignalSpy busy;
    QSignalSpy ended;
};

// One screen's code step: how it asks for a code, checks one, and what it hands on when the code is right
// (the token; the recovery hands the token to its reset instead, read from that request).
struct Flow {
    const char* name;
    QString mobile;
    // The value the service must receive when the code is asked for. The tests also use it to
    // single out the recovery flow, whose steps differ from the other two.
    QString action;
    std::function<std::unique_ptr<SmsVerification>(const RequestContext&)> make;
    // The functions take the common base but cast down to their own presenter, without a check at
    // run time. They may be given only an object of the type that the same flow's make creates.
    std::function<void(SmsVerification&, const QString& mobile)> requestCode;
    std::function<void(SmsVerification&, const QString& mobile, const QString& code)> check;
    // Connects `done` to the presenter's success.
    std::function<void(SmsVerification&, std::function<void(const QString& token)> done)> onDone;
};

const QString kNewPassword = u"new456"_s;

// The order is relied on elsewhere: the expected texts of the fault cases are indexed by it, and
// single tests take flows()[0], [1] and [2] as registration, recovery and new device. A new flow
// belongs at the end, with a text added to each fault case.
std::vector<Flow> flows() {
    return {
        {"registration", kFreeNumber, u"register"_s,
         [](const RequestContext& context) { return std::make_unique<Registration>(context); },
         [](SmsVerification& p, const QString& m) { static_cast<Registration&>(p).requestCode(m); },
         [](SmsVerification& p, const QString& m, const QString& c) {
             static_cast<Registration&>(p).verify(true, m, c, true);
         },
         [](SmsVerification& p, std::function<void(const QString&)> done) {
             QObject::connect(&static_cast<Registration&>(p), &Registration::verified, done);
         }},
        {"recovery", kLeader, u"findpwd"_s,
         [](const RequestContext& context) { return std::make_unique<PasswordRecovery>(context); },
         [](SmsVerification& p, const QString& m) { static_cast<PasswordRecovery&>(p).requestCode(m); },
         [](SmsVerification& p, const QString& m, const QString& c) {
             static_cast<PasswordRecovery&>(p).confirm(true, m, c, kNewPassword, kNewPassword);
         },
         [](SmsVerification& p, std::function<void(const QString&)> done) {
             // The handler reports success with an empty string, as it has no token to give.
             // Callers must therefore judge success by whether done was called, not by what it was
             // called with.
             QObject::connect(&static_cast<PasswordRecovery&>(p), &PasswordRecovery::passwordSet,
                              [done] { done(QString()); });
         }},
        {"new device", kAgent, u"mobile_login"_s,
         [](const RequestContext& context) { return std::make_unique<DeviceVerification>(context); },
         [](SmsVerification& p, const QString& m) { static_cast<DeviceVerification&>(p).requestCode(m); },
         [](SmsVerification& p, const QString& m, const QString& c) {
             static_cast<DeviceVerification&>(p).verify(m, c);
         },
         [](SmsVerification& p, std::function<void(const QString&)> done) {
             QObject::connect(&static_cast<DeviceVerification&>(p), &DeviceVerification::verified, done);
         }},
    };
}

class AccountPresentersTest : public ::testing::Test {
protected:
    // The service has to be listening before its base URL is handed to the request facts. Service
    // and facts are new for each test, so changed passwords and newly registered accounts do not
    // carry over.
    void SetUp() override {
        ASSERT_TRUE(services.listen());
        facts.setAllServers(services.baseUrl());
    }

    // The account service's requests of one operation, oldest first.
    QList<QUrlQuery> requests(const QString& ptype) const {
        QList<QUrlQuery> out;
        for (const auto& r : services.received(kPath)) {
            // Since the operations share a path, the filter on ptype is what makes a count such as
            // "one code request" meaningful.
            if (r.query.queryItemValue(u"ptype"_s) == ptype) {
                out.append(r.query);
            }
        }
        return out;
    }

    // Asks for a code for the flow's number and waits for it.
    bool codeSent(const Flow& flow, SmsVerification& p) {
        // The spy is connected before the request goes out, so the signal cannot be missed. The
        // result is false when the wait runs out, and callers assert on it because a check needs
        // the serial that came with the code.
        QSignalSpy sent(&p, &SmsVerification::codeSent);
        flow.requestCode(p, flow.mobile);
        return testsupport::waitUntil([&] { return !sent.isEmpty(); });
    }

    HttpServices services;
    testsupport::RequestFacts facts;
};

TEST_F(AccountPresentersTest, TheCodeIsAskedForTheScreensNumberWithItsAction) {
    for (const Flow& flow : flows()) {
        SCOPED_TRACE(flow.name);
        // The three flows share one service. Without clearing, the requests of the flow before
        // would be counted in the size checks below.
        services.clearReceived();
        std::unique_ptr<SmsVerification> p = flow.make(facts.context());
        Told told(*p);
        QSignalSpy sent(p.get(), &SmsVerification::codeSent);
        flow.requestCode(*p, flow.mobile);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !sent.isEmpty(); }));
        EXPECT_EQ(sent.first().first().toLongLong(), 60);
        const QList<QUrlQuery> asked = requests(u"send_sms_verify_code"_s);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().queryItemValue(u"mobile"_s), flow.mobile);
        EXPECT_EQ(asked.first().queryItemValue(u"action"_s), flow.action);
        // The serial the check needs is the one the service gave for the code just sent.
        EXPECT_TRUE(p->sn().startsWith(u"SN"_s)) << qPrintable(p->sn());
        EXPECT_EQ(told.busyTexts(), QStringList{u"请求中"_s});
        // Registration and recovery send two requests here, the number check and then the code.
        // The agent must still see one wait that ends once, not one for each request.
        EXPECT_EQ(told.ended.size(), 1);
        EXPECT_TRUE(told.toastTexts().isEmpty());

        // The right code goes with that serial and is handed on.
        QStringList tokens;
        // Connected before the check is sent, so the answer cannot arrive unheard. The service
        // itself is asked for the code it last sent to the number, in place of a real text
        // message.
        flow.onDone(*p, [&](const QString& token) { tokens.append(token); });
        flow.check(*p, flow.mobile, services.lastSmsCode(flow.mobile));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !tokens.isEmpty(); }));
        const QList<QUrlQuery> checked = requests(u"verify_sms_code"_s);
        ASSERT_EQ(checked.size(), 1);
        EXPECT_EQ(checked.first().queryItemValue(u"sn"_s), p->sn());
        EXPECT_TRUE(told.toastTexts().isEmpty()) << qPrintable(told.toastTexts().join(u'|'));
        // Recovery is finished only when the password is set, so by now its reset request has been
        // received. Its token is looked for in that request, since the flow hands on an empty
        // string; the other two must hand on a real one.
        if (flow.action == u"findpwd") {
            const QList<QUrlQuery> reset = requests(u"find_pwd"_s);
            ASSERT_EQ(reset.size(), 1);
            EXPECT_FALSE(reset.first().queryItemValue(u"token"_s).isEmpty());
            EXPECT_EQ(reset.first().queryItemValue(u"pwd"_s), kNewPassword);
        } else {
            EXPECT_FALSE(tokens.first().isEmpty());
        }
    }
}

// What goes wrong with a code or the server, and what each screen tells.
TEST_F(AccountPresentersTest, AWrongOrSpentCodeOrAFailingServerTellsTheAgentAndHandsNothingOn) {
    // These are the test's own kinds of trouble, apart from HttpServices::Fault, which is used
    // below to bring about one of them. The first two spoil the code and the other two spoil the
    // service's answer.
    enum class Fault { WrongCode, SpentCode, ServerDown, NoToken };
    struct Case {
        const char* name;
        Fault fault;
        // registration, recovery, new device; empty: no toast, the empty token handed on
        QStringList told;
    };
    // Each list follows the order of flows(). A missing token is the one case where the screens
    // differ: registration and recovery each have their own text, while the new-device check says
    // nothing and hands the empty token on.
    const Case cases[] = {
        {"wrong code", Fault::WrongCode, {u"验证码错误"_s, u"验证码错误"_s, u"验证码错误"_s}},
        {"code already used", Fault::SpentCode, {u"验证码错误"_s, u"验证码错误"_s, u"验证码错误"_s}},
        {"server answers 500",
         Fault::ServerDown,
         {u"连接服务器失败"_s, u"连接服务器失败"_s, u"连接服务器失败"_s}},
        {"answer without a token", Fault::NoToken, {u"验证码失效"_s, u"校验失败"_s, QString()}},
    };
    for (const Case& c : cases) {
        const std::vector<Flow> all = flows();
        for (size_t i = 0; i < all.size(); ++i) {
            const Flow& flow = all[i];
            SCOPED_TRACE(std::string(c.name) + " / " + flow.name);
            // The service is shared by all twelve rounds. A reply or fault left from the round
            // before would already spoil the request for a code, and old requests would falsify
            // the check for find_pwd.
            services.clearReplies();
            services.clearFault();
            services.clearReceived();
            std::unique_ptr<SmsVerification> p = flow.make(facts.context());
            // The code is obtained while the service still works normally, and the fault is set
            // only afterwards. What the agent is told therefore comes from the check and not from
            // the request for the code.
            ASSERT_TRUE(codeSent(flow, *p));
            QString code = services.lastSmsCode(flow.mobile);
            QStringList firstTokens;
            if (c.fault == Fault::WrongCode) {
                // A prefix makes the code wrong whatever its digits are, whereas a fixed wrong
                // code could by chance be the right one.
                code = u"x"_s + code;
            } else if (c.fault == Fault::SpentCode) {
                // The first check spends the code; the second is answered as any wrong code is.
                flow.onDone(*p, [&](const QString& token) { firstTokens.append(token); });
                flow.check(*p, flow.mobile, code);
                ASSERT_TRUE(testsupport::waitUntil([&] { return !firstTokens.isEmpty(); }));
                // In the recovery flow the first, successful check has already sent a find_pwd
                // request. It is forgotten here, so that the later assertion speaks only about the
                // second check.
                services.clearReceived();
            } else if (c.fault == Fault::ServerDown) {
                services.setFault(HttpServices::Fault::HttpError, 500);
            } else if (c.fault == Fault::NoToken) {
                // The answer reports success but its body is empty. This separates a refused code
                // from an accepted one whose token is missing.
                services.setReply(kPath, R"({"code":"1","body":{}})");
            }
            Told told(*p);
            QStringList tokens;
            flow.onDone(*p, [&](const QString& token) { tokens.append(token); });
            flow.check(*p, flow.mobile, code);
            if (c.told[i].isEmpty()) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return !tokens.isEmpty(); }));
                // One call with an empty string is expected, not an absence of calls. The
                // remaining checks are skipped because they describe a failure that the agent is
                // told about.
                EXPECT_EQ(tokens, QStringList{QString()});
                EXPECT_TRUE(told.toastTexts().isEmpty());
                continue;
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return !told.toasts.isEmpty(); }));
            EXPECT_EQ(told.toastTexts(), QStringList{c.told[i]});
            EXPECT_EQ(told.ended.size(), 1);
            EXPECT_TRUE(tokens.isEmpty());
            // For recovery this is the important part: after a failed check no request to change
            // the password may have gone out. For the other flows it holds anyway.
            EXPECT_TRUE(requests(u"find_pwd"_s).isEmpty());
        }
    }
    services.clearReplies();
    services.clearFault();
}

TEST_F(AccountPresentersTest, AnAnswerWithoutASerialStartsNoCountdown) {
    for (const Flow& flow : flows()) {
        // The service's one answer for the path would also tell recovery's number check "no account".
        if (flow.action == u"findpwd") {
            continue;
        }
        SCOPED_TRACE(flow.name);
        // The answer counts as successful and even carries a lifetime for the code, but it has no
        // serial. A code without one could not be checked later, so it must be treated as a
        // failure and codeSent must stay silent.
        services.setReply(kPath, R"({"code":"1","body":{"expireSecs":60}})");
        std::unique_ptr<SmsVerification> p = flow.make(facts.context());
        Told told(*p);
        QSignalSpy sent(p.get(), &SmsVerification::codeSent);
        flow.requestCode(*p, flow.mobile);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !told.toasts.isEmpty(); }));
        EXPECT_EQ(told.toastTexts(), QStringList{u"获取失败"_s});
        EXPECT_EQ(told.ended.size(), 1);
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_TRUE(p->sn().isEmpty());
    }
    services.clearReplies();
}

// The number check before the code: registration wants a free number, recovery a registered one.
TEST_F(AccountPresentersTest, TheNumberCheckDecidesWhetherACodeIsAskedFor) {
    // Each case asks for a code and ends in one of two ways: the code is sent and nobody is told
    // anything, or the agent gets a text and no code is requested.
    struct Case {
        const char* name;
        bool recovery;
        QString mobile;
        QByteArray reply; // instead of the service's own answer, when set
        QString told;     // empty: the code is asked for
    };
    // The same number gives opposite results in the two screens. Two rows replace the service's
    // answer to show which text is used: a refusal without a message, and for recovery also an
    // unforeseen refusal with a message of its own, both give the general connection text. The
    // last number has ten digits, one too few.
    const Case cases[] = {
        {"registration, free number", false, kFreeNumber, {}, {}},
        {"registration, registered number", false, kLeader, {}, u"该手机号已注册"_s},
        {"registration, server without a message", false, kFreeNumber, R"({"code":"0"})",
         u"连接服务器失败"_s},
        {"recovery, registered number", true, kLeader, {}, {}},
        {"recovery, free number", true, kFreeNumber, {}, u"手机号未注册"_s},
        {"recovery, another refusal", true, kLeader, R"({"code":"7","msg":"系统繁忙"})", u"连接服务器失败"_s},
        {"recovery, not a phone number", true, u"1380000000"_s, {}, u"请输入正确的手机号码"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.clearReceived();
        // A canned reply from the case before would otherwise answer this one too, as it stands
        // for the whole path until it is cleared.
        services.clearReplies();
        if (!c.reply.isEmpty()) {
            services.setReply(kPath, c.reply);
        }
        std::unique_ptr<SmsVerification> p;
        if (c.recovery) {
            p = std::make_unique<PasswordRecovery>(facts.context());
        } else {
            p = std::make_unique<Registration>(facts.context());
        }
        Told told(*p);
        QSignalSpy sent(p.get(), &SmsVerification::codeSent);
        if (c.recovery) {
            static_cast<PasswordRecovery&>(*p).requestCode(c.mobile);
        } else {
            static_cast<Registration&>(*p).requestCode(c.mobile);
        }
        if (c.told.isEmpty()) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !sent.isEmpty(); }));
            // The number check must have been made exactly once even when all goes well, so that a
            // code is not sent without it.
            EXPECT_EQ(requests(u"check_register"_s).size(), 1);
            EXPECT_TRUE(told.toastTexts().isEmpty());
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !told.toasts.isEmpty(); }));
        EXPECT_EQ(told.toastTexts(), QStringList{c.told});
        // The toast alone would not show that the presenter stopped. The absence of a code request
        // proves that the refusal came before any code was sent.
        EXPECT_TRUE(requests(u"send_sms_verify_code"_s).isEmpty());
        EXPECT_TRUE(sent.isEmpty());
    }
    services.clearReplies();
}

TEST_F(AccountPresentersTest, APasswordThatIsAlreadyTheNewOneCountsAsSet) {
    PasswordRecovery recovery(facts.context());
    // The recovery flow is used just for its way of asking for a code; the presenter is made by
    // the test itself and is of the type that flow casts to.
    const Flow flow = flows()[1];
    ASSERT_TRUE(codeSent(flow, recovery));
    // Made after the code was sent, so the one busy text and the one end belong to confirm().
    // Checking the code and setting the password thus appear to the agent as a single wait.
    Told told(recovery);
    QSignalSpy set(&recovery, &PasswordRecovery::passwordSet);
    // The new password is the one the account already has. The screen must still report success
    // without a message, since the account ends up with the password the agent typed.
    recovery.confirm(true, kLeader, services.lastSmsCode(kLeader), u"demo123"_s, u"demo123"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !set.isEmpty(); }));
    EXPECT_EQ(told.busyTexts(), QStringList{u"校验中"_s});
    EXPECT_EQ(told.ended.size(), 1);
    EXPECT_TRUE(told.toastTexts().isEmpty());
}

TEST_F(AccountPresentersTest, StepTwoChecksItsFormBeforeAnyRequestThenRegisters) {
    struct Case {
        const char* name;
        QString userName, password, confirmation;
        bool agreed;
        QString told;
    };
    // Each row breaks one rule and is otherwise valid, so the text shows which rule refused it.
    // The password rule is stricter than its wording: abc123 is accepted further down, while
    // abc123d is refused although it also mixes letters and digits.
    const Case refused[] = {
        {"two-letter name", u"ab"_s, u"abc123"_s, u"abc123"_s, true,
         u"用户名由4-20位汉字、字母、数字及‘_’‘－’组成"_s},
        {"letters digits letters", u"agent31"_s, u"abc123d"_s, u"abc123d"_s, true,
         u"密码由6-20位数字、字母和符号两种以上组成"_s},
        {"confirmation differs in case", u"agent31"_s, u"abc123"_s, u"ABC123"_s, true,
         u"两次输入的密码不一致"_s},
        {"agreement unticked", u"agent31"_s, u"abc123"_s, u"abc123"_s, false,
         u"请先阅读并同意QWMorvek在线注册协议"_s},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        AccountRegistration step2(facts.context());
        Told told(step2);
        step2.registerAccount(u"token"_s, kFreeNumber, c.userName, c.password, c.confirmation, c.agreed,
                              u"device-1"_s);
        // There is no wait before this check, so the refusal has to be told within the call
        // itself.
        EXPECT_EQ(told.toastTexts(), QStringList{c.told});
        EXPECT_TRUE(told.busy.isEmpty());
    }
    // Draining first gives a request sent by mistake time to arrive; checking at once could pass
    // simply because it was still on its way.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_TRUE(services.received(kPath).isEmpty());

    // A token from a real code check registers the number under the name, with the device id.
    Registration step1(facts.context());
    const Flow flow = flows()[0];
    ASSERT_TRUE(codeSent(flow, step1));
    QSignalSpy verified(&step1, &Registration::verified);
    step1.verify(true, kFreeNumber, services.lastSmsCode(kFreeNumber), true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !verified.isEmpty(); }));
    const QString token = verified.first().first().toString();

    AccountRegistration step2(facts.context());
    // The same presenter and the same spies serve both attempts, so the counts below add up over
    // the two: two waits begun and two ended, but a single toast from the taken name.
    Told told(step2);
    QSignalSpy registered(&step2, &AccountRegistration::registered);
    // A taken name: the service's text, and the form stays.
    step2.registerAccount(token, kFreeNumber, u"demo_agent"_s, u"abc123"_s, u"abc123"_s, true, u"device-1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !told.toasts.isEmpty(); }));
    EXPECT_EQ(told.toastTexts(), QStringList{u"账号已存在"_s});
    EXPECT_EQ(told.ended.size(), 1);

    // The token is the one already sent with the taken name. That refusal must not use it up, or
    // the agent would have to ask for a new code just to choose another name.
    step2.registerAccount(token, kFreeNumber, u"agent31"_s, u"abc123"_s, u"abc123"_s, true, u"device-1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !registered.isEmpty(); }));
    // Its wait ends with the answer: the sign-in that follows shows its own.
    EXPECT_EQ(told.busyTexts(), (QStringList{u"注册中"_s, u"注册中"_s}));
    EXPECT_EQ(told.ended.size(), 2);
    // The first attempt also left a register request, with the taken name, so the last one has to
    // be read to see the successful attempt.
    const QUrlQuery sent = requests(u"register"_s).last();
    EXPECT_EQ(sent.queryItemValue(u"pin"_s), u"agent31"_s);
    EXPECT_EQ(sent.queryItemValue(u"mobile"_s), kFreeNumber);
    EXPECT_EQ(sent.queryItemValue(u"dvc"_s), u"device-1"_s);
}

// The screen went while a request was out: its answer asks nothing further and tells nobody.
TEST_F(AccountPresentersTest, AnAnswerAfterThePresenterIsGoneDoesNothing) {
    // One counter for everything a destroyed presenter might still announce, over both halves of
    // the test. It has to be 0 at the end.
    int told = 0;
    const auto count = [&](Presenter& p) {
        QObject::connect(&p, &Presenter::toast, [&told] { ++told; });
        QObject::connect(&p, &Presenter::busyEnded, [&told] { ++told; });
    };
    {
        // The service receives the number check but keeps its answer back. This creates the moment
        // the test needs: a request that is certainly out and certainly unanswered.
        services.holdReplies(kPath, u"check_register"_s, 1);
        auto step1 = std::make_unique<Registration>(facts.context());
        count(*step1);
        step1->requestCode(kFreeNumber);
        ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
        // The presenter is destroyed first and the answer released after it. In the opposite order
        // the answer could be handled while the presenter still exists, and the test would prove
        // nothing.
        step1.reset();
        services.heldReplies().releaseAll();
    }
    {
        auto device = std::make_unique<DeviceVerification>(facts.context());
        ASSERT_TRUE(codeSent(flows()[2], *device));
        // Set only after the code has arrived, because the check needs its serial. From here the
        // answer to the check itself is held.
        services.holdReplies(kPath, u"verify_sms_code"_s, 1);
        count(*device);
        QObject::connect(device.get(), &DeviceVerification::verified, [&told] { ++told; });
        device->verify(kAgent, services.lastSmsCode(kAgent));
        ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
        device.reset();
        services.heldReplies().releaseAll();
    }
    // Releasing is not the same as having arrived. The test waits until no reply is held and then
    // drains the queues, so a late answer has had its chance to do harm before the counter is
    // read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 0; }));
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(told, 0);
    // Had the registration's late answer been acted on, the free number would have led to a second
    // code request here.
    EXPECT_TRUE(requests(u"send_sms_verify_code"_s).size() == 1) << "only the new device's own code";
}

} // namespace
