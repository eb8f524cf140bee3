// The one way an address from outside leaves the app: which addresses open, and that the desktop gets
// each one exactly as it was written.
#include "UI_Extensions/LinkOpener.h"

#include "UrlCatcher.h"

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

TEST(LinkOpenerTest, WebPagesAndBareTelephoneNumbersOpenAsWrittenAndNothingElseDoes) {
    struct Case {
        QString address;
        // What the desktop is asked to open; none when the address may not open.
        std::optional<QString> opened;
    };
    const Case cases[] = {
        {u"http://item.shop.test/1234.html"_s, u"http://item.shop.test/1234.html"_s},
        {u"HTTPS://item.shop.test/1234.html"_s, u"https://item.shop.test/1234.html"_s},
        // Percent escapes stay escapes: a space written as "%20" is part of the address.
        {u"http://a.b/%20x"_s, u"http://a.b/%20x"_s},
        {u"http://a.b/x%20"_s, u"http://a.b/x%20"_s},
        {u"http://a.b/x%C2%A0"_s, u"http://a.b/x%C2%A0"_s},
        {u"https://a.b/%E4%B8%AD?q=a%20b#c%20d"_s, u"https://a.b/%E4%B8%AD?q=a%20b#c%20d"_s},
        {u"tel:13800138000"_s, u"tel:13800138000"_s},
        {u"tel:+86-138-0013-8000"_s, u"tel:+86-138-0013-8000"_s},
        // What an address is not: spaces in it or around it (an escape decoded).
        {u"http://a.b/ x"_s, {}},
        {u"http://a.b/x "_s, {}},
        {u" http://a.b/x"_s, {}},
        // A telephone address is the number alone: no parameters, query or fragment.
        {u"tel:1#"_s, {}},
        {u"tel:1?a"_s, {}},
        {u"tel:110;phone-context=x"_s, {}},
        {u"tel:"_s, {}},
        {u"tel:+"_s, {}},
        {u"tel:--"_s, {}},
        {u"tel:1 2"_s, {}},
        {u"tel:+1+2"_s, {}},
        // No other scheme, and no web page without a host.
        {u"javascript:alert(1)"_s, {}},
        {u"file:///etc/passwd"_s, {}},
        {u"mailto:a@b.example"_s, {}},
        {u"http:///no-host"_s, {}},
        {QString(), {}},
    };
    testsupport::UrlCatcher desktop;
    for (const QString& scheme : {u"http"_s, u"https"_s, u"tel"_s}) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    for (const Case& c : cases) {
        desktop.urls.clear();
        const bool opens = c.opened.has_value();
        EXPECT_EQ(LinkOpener::canOpen(c.address), opens) << c.address.toStdString();
        EXPECT_EQ(LinkOpener::open(c.address), opens) << c.address.toStdString();
        QStringList asked;
        for (const QUrl& url : desktop.urls) {
            asked << url.toString(QUrl::FullyEncoded);
        }
        EXPECT_EQ(asked, opens ? QStringList{*c.opened} : QStringList()) << c.address.toStdString();
    }
    for (const QString& scheme : {u"http"_s, u"https"_s, u"tel"_s}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

} // namespace
