// The rules of the work centre's screens that need no window.
#include "cell/SysMsgDetailCell.h"
#include "presenter/notice/SystemNoticeActions.h"
#include "viewController/web/WebCommandFilter.h"
#include "viewController/workcenter/workCenterController.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A failed row names the action and the delay.
void PrintTo(const WebCommandFilter::Command& command, std::ostream* out) {
    // GoogleTest finds PrintTo by argument-dependent lookup, so it stands in the global namespace
    // next to WebCommandFilter and not in the unnamed one below. The action's number is the index
    // into this table, so the names must follow the enumerators' order, and an action added to the
    // enum needs a name here or a failing row would read past the array.
    static const char* const kNames[] = {"Load", "Refuse", "Relogin", "Close", "Foreign"};
    *out << kNames[int(command.action)] << ' ' << command.delaySeconds;
}

namespace {

using Action = WebCommandFilter::Action;

// Each row goes through commandFor() with the same asker, a page of the platform's own origin, so
// the outcome depends on the address and on whether the main frame is navigating. Who brought the
// address is varied in the next test.
TEST(WebCommandFilterTest, CommandsAndRefusalsByAddress) {
    // The arguments are the re-login address, the close address and the origins whose pages may
    // send commands. The two addresses are matched differently: re-login as a whole, close as a
    // beginning.
    const WebCommandFilter filter(QUrl(u"https://web.example/web/relogin"_s),
                                  QUrl(u"https://web.example/web/close"_s),
                                  {WebCommandFilter::originOf(QUrl(u"https://web.example"_s))});
    struct Case {
        const char* address;
        bool mainFrame;
        // A row that gives just an action leaves the delay at Command's own default; the rows for
        // Close spell it out because the delay is part of what they check.
        WebCommandFilter::Command expected;
    };
    // Two delays traced. For "/web/closed?delay=5" the text after the close address is
    // "d?delay=5"; it does not start with "?delay=", so reading starts after eight characters and
    // finds 5. For "/web/close/done?delay=3" the rest is "/done?delay=3", and eight characters on
    // stands "lay=3", which has no leading digits, so the delay is 0 and not 3. "/done" alone is
    // shorter than that and gives 1. A huge number ends at 86400, one day in seconds, instead of
    // overflowing.
    const Case cases[] = {
        {"about:blank", true, {Action::Load}},
        {"https://shop.example/page?a=1", true, {Action::Load}},
        {"http://127.0.0.1:8080/x", true, {Action::Load}},
        {"file:///etc/passwd", true, {Action::Refuse}},
        {"file:///etc/passwd", false, {Action::Refuse}},
        {"javascript:alert(1)", true, {Action::Refuse}},
        {"data:text/html,<p>x</p>", true, {Action::Refuse}},
        {"qwshop://open", true, {Action::Refuse}},
        // The re-login command is its address exactly (a trailing "/" aside), however the same address
        // is spelt; an address that merely begins with it is a page.
        {"https://web.example/web/relogin", true, {Action::Relogin}},
        {"https://web.example/web/relogin/", true, {Action::Relogin}},
        {"https://web.example:443/web/relogin", true, {Action::Relogin}},
        {"https://user:pw@WEB.example/web/relogin", true, {Action::Relogin}},
        {"https://web.example./web/relogin", true, {Action::Relogin}},
        {"https://WEB.example.:443/web/relogin/", true, {Action::Relogin}},
        {"https://web.example./web/relogin?x=1", true, {Action::Load}},
        {"https://web.example/web/relogin?x=1", true, {Action::Load}},
        {"https://web.example/web/relogin/x", true, {Action::Load}},
        // The close command is any address that begins with its address, however that is spelt.
        {"https://web.example/web/close", true, {Action::Close, 1}},
        {"https://web.example/web/close/done", true, {Action::Close, 1}},
        {"https://web.example/web/closed", true, {Action::Close, 1}},
        {"https://user@WEB.example:443/web/close/done", true, {Action::Close, 1}},
        {"https://user@web.example/web/close?delay=2", true, {Action::Close, 2}},
        {"https://WEB.example/web/%63lose#top", true, {Action::Close, 1}},
        {"https://web.example./web/close?delay=2", true, {Action::Close, 2}},
        {"https://user@Web.Example.:443/web/close/done", true, {Action::Close, 1}},
        // A frame inside a page sends no command: it is refused, in any spelling of either.
        {"https://web.example/web/relogin", false, {Action::Foreign}},
        {"https://web.example/web/relogin?x=1", false, {Action::Foreign}},
        {"https://web.example/web/close", false, {Action::Foreign}},
        {"https://web.example/web/close/done?delay=3", false, {Action::Foreign}},
        {"https://web.example/web/closed", false, {Action::Foreign}},
        {"https://web.example./web/relogin", false, {Action::Foreign}},
        {"https://web.example./web/close?delay=2", false, {Action::Foreign}},
        {"https://web.example/web/relogin/x", false, {Action::Load}},
        {"https://web.example/form", false, {Action::Load}},
        // The delay: the digits right after "?delay=", else from one character further on (where a
        // "/" stands before the query), else 1 s when nothing that long follows the close address.
        {"https://web.example/web/close?delay=2", true, {Action::Close, 2}},
        {"https://web.example/web/close/?delay=15", true, {Action::Close, 15}},
        {"https://web.example/web/closed?delay=5", true, {Action::Close, 5}},
        {"https://web.example/web/close/done?delay=3", true, {Action::Close, 0}},
        {"https://web.example/web/close?delay=", true, {Action::Close, 0}},
        {"https://web.example/web/close?delay=abc", true, {Action::Close, 0}},
        {"https://web.example/web/close?delay=4s", true, {Action::Close, 4}},
        {"https://web.example/web/close?delay=-4", true, {Action::Close, 0}},
        {"https://web.example/web/close?other=1", true, {Action::Close, 0}},
        {"https://web.example/web/close?delay=99999999999999", true, {Action::Close, 86400}},
        {"https://other.example/web/close", true, {Action::Load}},
        {"http://web.example/web/close", true, {Action::Load}},
        {"https://web.example:8443/web/close", true, {Action::Load}},
        // Another host, however it is spelt, is no command's: the final "." belongs to no other name.
        {"https://other.example./web/close", true, {Action::Load}},
        {"https://web.example.other.example./web/close", true, {Action::Load}},
        {"https://web.example../web/close", true, {Action::Load}},
    };
    for (const Case& c : cases) {
        // The form's address shares scheme, host and port with the one allowed origin, so a
        // Foreign result in this table comes from the frame and not from the asker.
        EXPECT_EQ(filter.commandFor(QUrl(QString::fromUtf8(c.address)), c.mainFrame,
                                    {QUrl(u"https://web.example/form"_s)}),
                  c.expected)
            << c.address << " main frame " << c.mainFrame;
    }
}

// Here the main frame is navigating in every row, so a Foreign result can come from nothing but
// the list of parties. An address that is no command in any spelling loads whatever that list
// holds.
TEST(WebCommandFilterTest, ACommandCountsOnlyWhenEveryoneWhoBroughtItIsOfThePlatformsOrigins) {
    const WebCommandFilter filter(QUrl(u"http://h5.qw.test/web/relogin"_s),
                                  QUrl(u"http://h5.qw.test/web/close"_s),
                                  {WebCommandFilter::originOf(QUrl(u"http://h5.qw.test"_s)),
                                   WebCommandFilter::originOf(QUrl(u"https://plugins.qw.test:8443/p"_s))});
    struct Case {
        const char* address;
        // An empty string in the list is a party whose origin is unknown, while an empty list
        // means no party at all. Both must refuse a command, so the filter may not treat "no
        // outsider found" as consent.
        QStringList broughtBy;
        WebCommandFilter::Command expected;
    };
    // The spelling "relogin?x=1" shows why the parties matter beyond the exact commands: brought
    // by the platform's own page it is an ordinary page, as the test above expects, but brought by
    // an outsider it is refused and not loaded.
    const Case cases[] = {
        {"http://h5.qw.test/web/relogin", {u"http://h5.qw.test/form"_s}, {Action::Relogin}},
        {"http://h5.qw.test/web/close?delay=2", {u"https://plugins.qw.test:8443/p"_s}, {Action::Close, 2}},
        {"http://h5.qw.test/web/relogin", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"http://h5.qw.test.evil.example/"_s}, {Action::Foreign}},
        // A platform host is not enough: another port, or another scheme, is another site.
        {"http://h5.qw.test/web/close", {u"http://h5.qw.test:8080/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/relogin", {u"https://h5.qw.test/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"http://plugins.qw.test:8443/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"https://plugins.qw.test/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"http://h5.qw.test:80/"_s}, {Action::Close, 1}},
        // User information changes neither the command nor who sent it.
        {"http://user:pw@h5.qw.test/web/close?delay=2", {u"http://h5.qw.test/"_s}, {Action::Close, 2}},
        {"http://user@h5.qw.test/web/relogin", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://user@h5.qw.test/web/close", {u"http://h5.qw.test:8080/"_s}, {Action::Foreign}},
        // Nor does a host's absolute form: the platform's is the platform's, a third party's is not.
        {"http://h5.qw.test./web/close?delay=2", {u"http://h5.qw.test./form"_s}, {Action::Close, 2}},
        {"http://h5.qw.test/web/relogin", {u"https://PLUGINS.qw.test.:8443/p"_s}, {Action::Relogin}},
        {"http://h5.qw.test/web/close", {u"https://evil.example./"_s}, {Action::Foreign}},
        {"http://h5.qw.test./web/relogin", {u"https://evil.example./"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"http://h5.qw.test.evil.example./"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close", {u"http://h5.qw.test../"_s}, {Action::Foreign}},
        // A document without an origin of its own (a sandboxed frame, a data: page).
        {"http://h5.qw.test/web/close", {QString()}, {Action::Foreign}},
        // Nobody named: nobody vouches for it.
        {"http://h5.qw.test/web/close", {}, {Action::Foreign}},
        // Several took part (the asker, the addresses on the way): all of them are the platform's, or
        // one outsider among them refuses it, wherever it stands.
        {"http://h5.qw.test/web/close",
         {u"http://h5.qw.test/"_s, u"https://plugins.qw.test:8443/"_s, u"http://h5.qw.test/"_s},
         {Action::Close, 1}},
        {"http://h5.qw.test/web/close",
         {u"http://h5.qw.test/"_s, u"https://evil.example/"_s, u"http://h5.qw.test/"_s},
         {Action::Foreign}},
        {"http://h5.qw.test/web/relogin", {u"http://h5.qw.test/"_s, QString()}, {Action::Foreign}},
        // A third party's spelling of either command, in any form, is refused: what begins with the
        // close address, and the re-login address with anything but its path changed.
        {"http://h5.qw.test/web/close/done", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/closed", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://user@H5.qw.test:80/web/close/done?delay=3", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/relogin?x=1", {u"https://evil.example/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/relogin/", {u"http://h5.qw.test:8080/"_s}, {Action::Foreign}},
        {"http://h5.qw.test/web/close/done", {u"https://plugins.qw.test:8443/p"_s}, {Action::Close, 1}},
        // Ordinary pages load whoever leads there.
        {"http://h5.qw.test/form", {u"https://evil.example/"_s}, {Action::Load}},
    };
    for (const Case& c : cases) {
        QList<QUrl> broughtBy;
        for (const QString& party : c.broughtBy) {
            // An empty string becomes an empty QUrl and is still appended, so a party without an
            // origin stays in the list and is counted.
            broughtBy.append(QUrl(party));
        }
        EXPECT_EQ(filter.commandFor(QUrl(QString::fromLatin1(c.address)), true, broughtBy), c.expected)
            << c.address << " brought by " << c.broughtBy.join(u' ').toStdString();
    }
}

// Sets just the fields that the choice of action is tested on; the rest keep PluginDB's defaults.
// Without a url argument the address is an empty string.
PluginDB makePlugin(qint64 category, const QString& startArgs, const QString& url = QString()) {
    PluginDB plugin;
    plugin.category_id = category;
    plugin.start_args = startArgs;
    plugin.request_url = url;
    return plugin;
}

// The category picks the kind of action, and the other fields fill in its details: category 1
// looks its start_args up among the built-in names, 2 takes an app address out of start_args, 6
// does nothing even though it has a request_url, and the remaining ones tried here, 3 and 0, open
// request_url as a web page.
TEST(WorkCentreRulesTest, EachPluginKindBecomesItsAction) {
    using Kind = workCenterController::PluginAction::Kind;
    using Action = workCenterController::PluginAction;
    struct Case {
        // No plugin stands for the list's extra "add" item, which leads to the plugin manager.
        std::optional<PluginDB> plugin;
        Action expected;
    };
    const Case cases[] = {
        {std::nullopt, {Kind::OpenManager, QString(), 0}},
        {makePlugin(1, u"orderManage"_s), {Kind::BuiltIn, QString(), 1}},
        {makePlugin(1, u"surveyOverview"_s), {Kind::BuiltIn, QString(), 2}},
        {makePlugin(1, u"customerManage"_s), {Kind::BuiltIn, QString(), 3}},
        {makePlugin(1, u"waiterManage"_s), {Kind::BuiltIn, QString(), 4}},
        {makePlugin(1, u"waiterOverview"_s), {Kind::BuiltIn, QString(), 5}},
        {makePlugin(1, u"OrderManage"_s), {Kind::Unknown, u"OrderManage"_s, 0}},
        {makePlugin(2, u"x{ios:shopapp://a?b=1}y"_s), {Kind::OpenApp, u"shopapp://a?b=1"_s, 0}},
        {makePlugin(2, u"no address"_s), {Kind::OpenApp, QString(), 0}},
        {makePlugin(6, u"consult"_s, u"http://s/stat"_s), {Kind::Nothing, QString(), 0}},
        {makePlugin(3, QString(), u"https://p.example/page"_s),
         {Kind::OpenWeb, u"https://p.example/page"_s, 0}},
        {makePlugin(0, QString(), u"https://p.example/zero"_s),
         {Kind::OpenWeb, u"https://p.example/zero"_s, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workCenterController::pluginAction(c.plugin), c.expected)
            << (c.plugin ? c.plugin->start_args.value_or(QString()).toStdString() : "add item");
    }
}

// Each built-in's name opens its own screen by a number of its own; the workbench app keeps its
// entry, which no built-in's number reaches.
TEST(WorkCentreRulesTest, EveryBuiltInOpensItsOwnScreenAndTheWorkbenchKeepsItsEntry) {
    using Kind = workCenterController::Function::Kind;
    const struct {
        const char* startArgs;
        const char* screen;
    } builtIns[] = {{"orderManage", "showOrderList"},
                    {"surveyOverview", "showOperate"},
                    {"customerManage", "showCustomManage"},
                    {"waiterManage", "customerService"},
                    {"waiterOverview", "showCumSerManage"}};
    // Collects the numbers handed out so far, so that two names sharing one number, and thus one
    // screen, fail the test.
    QList<int> numbers;
    for (const auto& b : builtIns) {
        SCOPED_TRACE(b.startArgs);
        const auto action =
            workCenterController::pluginAction(makePlugin(1, QString::fromLatin1(b.startArgs)));
        // The number means something for a built-in alone; any other kind carries 0, so the loop
        // must not go on to look it up.
        ASSERT_EQ(action.kind, workCenterController::PluginAction::Kind::BuiltIn);
        EXPECT_FALSE(numbers.contains(action.function));
        numbers.append(action.function);
        const workCenterController::Function function = workCenterController::functionOf(action.function);
        EXPECT_EQ(function.kind, Kind::Screen);
        EXPECT_EQ(function.identifier, QString::fromLatin1(b.screen));
    }
    const workCenterController::Function workbench = workCenterController::functionOf(6);
    EXPECT_EQ(workbench.kind, Kind::Workbench);
    EXPECT_EQ(workbench.console, u"打开Talvo"_s);
    EXPECT_FALSE(numbers.contains(6));
    // The numbers on either side of the known range 1 to 6 open nothing. 0 is also what actions
    // other than built-ins carry.
    EXPECT_EQ(workCenterController::functionOf(0).kind, Kind::None);
    EXPECT_EQ(workCenterController::functionOf(7).kind, Kind::None);
}

TEST(WorkCentreRulesTest, AppAddressesAndLevelTags) {
    EXPECT_EQ(workCenterController::appAddress(u"{ios:a://b}"_s), u"a://b"_s);
    // The address ends at the first "}", so a second one is not part of it.
    EXPECT_EQ(workCenterController::appAddress(u"ios:a://b}}"_s), u"a://b"_s);
    // Both marks are needed: without the closing "}" here, or without "ios:" in the next line, the
    // result is empty and not a partial address.
    EXPECT_EQ(workCenterController::appAddress(u"ios:a://b"_s), QString());
    EXPECT_EQ(workCenterController::appAddress(u"a://b}"_s), QString());
    // The "}" is looked for after "ios:", so one that stands earlier in the text does not end the
    // address.
    EXPECT_EQ(workCenterController::appAddress(u"x}ios:a://c}"_s), u"a://c"_s);
    // Web schemes can be opened without being listed; any other scheme tried here is turned down,
    // and so is the empty address that appAddress() gives when it finds none.
    EXPECT_TRUE(workCenterController::canOpenApp(u"https://x.example/"_s));
    EXPECT_TRUE(workCenterController::canOpenApp(u"http://x.example/"_s));
    EXPECT_FALSE(workCenterController::canOpenApp(u"shopapp://open"_s)); // no scheme listed by default
    EXPECT_FALSE(workCenterController::canOpenApp(u"file:///etc/passwd"_s));
    EXPECT_FALSE(workCenterController::canOpenApp(QString()));
    EXPECT_EQ(workCenterController::levelTag(1), u"[主帐号]"_s);
    EXPECT_EQ(workCenterController::levelTag(2), u"[客服组长]"_s);
    EXPECT_EQ(workCenterController::levelTag(0), u"[普通客服]"_s);
    // A level without a tag of its own falls back to the ordinary agent's, just as 0 does.
    EXPECT_EQ(workCenterController::levelTag(7), u"[普通客服]"_s);
}

TEST(NoticeRulesTest, TheTabBadgeAndLiveText) {
    EXPECT_EQ(SystemNoticeActions::badgeText(0), QString());
    // 99 is the last count shown as a number; from 100 on the badge shows dots.
    EXPECT_EQ(SystemNoticeActions::badgeText(99), u"99"_s);
    EXPECT_EQ(SystemNoticeActions::badgeText(100), u"..."_s);
    EXPECT_EQ(SystemNoticeActions::badgeText(110), u"..."_s);
    // The result is rich text, so what is not a link has to be escaped: "<b>" from the notice must
    // appear as typed and not turn into formatting. The phone number and the web address each
    // become a link whose visible text is the original.
    EXPECT_EQ(SysMsgDetailCell::linkedText(u"致电 010-12345678 或看 http://a.example/x?y=1 <b>"_s),
              u"致电 <a href=\"tel:010-12345678\">010-12345678</a> 或看 "
              u"<a href=\"http://a.example/x?y=1\">http://a.example/x?y=1</a> &lt;b&gt;"_s);
    // A short run of digits such as an order number is not taken for a phone number, and text with
    // nothing to link or escape comes back unchanged.
    EXPECT_EQ(SysMsgDetailCell::linkedText(u"订单 1001 已发货"_s), u"订单 1001 已发货"_s);
}

} // namespace
