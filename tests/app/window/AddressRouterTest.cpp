#include "app/AddressRouter.h"

#include "app/web/HeldTexts.h"
#include "app/web/WebSite.h"

#include <gtest/gtest.h>

namespace kodeon {
namespace {

constexpr const char* kHost = "127.0.0.1:8080";
const QString kLookupPrefix =
    QStringLiteral("http://127.0.0.1:8080/zt300/qrRouterAction.do?lan=en&ver=P131E&input=");

struct RouteCase {
    const char* text;
    bool direct;         // else the lookup page with the encoded text
    const char* encoded; // the lookup's input, or where a direct address goes when it is not the text
};

class RouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, OpensDirectlyOnlyAStrictHttpAddress) {
    const RouteCase& c = GetParam();
    const QByteArray text(c.text);
    const QUrl target = AddressRouter::route(QString::fromLatin1(kHost), text);
    if (c.direct) {
        EXPECT_EQ(target.toEncoded(), *c.encoded ? QByteArray(c.encoded) : text);
    } else {
        EXPECT_EQ(QString::fromLatin1(target.toEncoded()), kLookupPrefix + QString::fromLatin1(c.encoded));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RouteTest,
    testing::Values(RouteCase{"http://example.com/a?b=c", true, ""}, //
                    RouteCase{"HTTP://EXAMPLE.COM/Path", true, "http://example.com/Path"},
                    RouteCase{"http://127.0.0.1:18777/a@b", true, ""},
                    RouteCase{"http://[::1]:80/", true, ""}, RouteCase{"http://my_host.example./", true, ""},
                    // https goes to the lookup page, which shows the host first, even with "http:" in it.
                    RouteCase{"https://a/?u=http://b", false, "https%3A%2F%2Fa%2F%3Fu%3Dhttp%3A%2F%2Fb"},
                    // The scheme must be one of the two forms the test looks for.
                    RouteCase{"https://x", false, "https%3A%2F%2Fx"},
                    RouteCase{"Http://example.com", false, "Http%3A%2F%2Fexample.com"},
                    RouteCase{"a&b c", false, "a%26b%20c"}, RouteCase{"", false, ""},
                    // Hostile texts that hold "http:" but are not web addresses.
                    RouteCase{"javascript:alert(1)//http:", false, "javascript%3Aalert%281%29%2F%2Fhttp%3A"},
                    RouteCase{"file:///etc/passwd?http:", false, "file%3A%2F%2F%2Fetc%2Fpasswd%3Fhttp%3A"},
                    RouteCase{"data:text/html,<b>http:", false, "data%3Atext%2Fhtml%2C%3Cb%3Ehttp%3A"},
                    // Not strictly a URL: a space, and an address without a host.
                    RouteCase{"see http://a.b now", false, "see%20http%3A%2F%2Fa.b%20now"},
                    RouteCase{"http:", false, "http%3A"}, RouteCase{"~-._ 09AZaz", false, "~-._%2009AZaz"},
                    // A host that is not what it looks like: user information in front of it, letters of
                    // another script (a Cyrillic а), in UTF-8, percent-escaped or in the "xn--" form.
                    RouteCase{"http://127.0.0.1:18777@evil.example/", false,
                              "http%3A%2F%2F127.0.0.1%3A18777%40evil.example%2F"},
                    RouteCase{"http://user@a.example/", false, "http%3A%2F%2Fuser%40a.example%2F"},
                    RouteCase{"http://\xD0\xB0pple.com", false, "http%3A%2F%2F%D0%B0pple.com"},
                    RouteCase{"http://%D0%B0pple.com", false, "http%3A%2F%2F%25D0%25B0pple.com"},
                    RouteCase{"http://xn--pple-43d.com/", false, "http%3A%2F%2Fxn--pple-43d.com%2F"},
                    RouteCase{"http://shop.XN--pple-43d.com/", false,
                              "http%3A%2F%2Fshop.XN--pple-43d.com%2F"},
                    RouteCase{"http://a.example:/", false, "http%3A%2F%2Fa.example%3A%2F"}));

TEST(LongTextTest, GoesToAHeldPageOnlyWhenItsLookupAddressIsTooLong) {
    HeldTexts held;
    const QString host = QString::fromLatin1(kHost);
    const qsizetype prefix = QByteArray("/zt300/qrRouterAction.do?lan=en&ver=P131E&input=").size();
    // Letters need no escape: the longest lookup target the service reads is still a lookup address.
    const QByteArray fits(static_cast<qsizetype>(WebSite::kMaxTargetLength) - prefix, 'A');
    EXPECT_EQ(AddressRouter::route(host, fits, &held), AddressRouter::lookupPage(host, fits));
    const QByteArray longer = fits + "A";
    // 2,953 bytes of 8-bit data are 8,859 characters of %XX; a long web address still opens as it is.
    const QByteArray binary(2953, '\xA5');
    const QByteArray web = "http://example.com/?q=" + QByteArray(9000, 'q');
    EXPECT_EQ(AddressRouter::route(host, web, &held).toEncoded(), web);
    for (const QByteArray& text : {longer, binary}) {
        const QUrl target = AddressRouter::route(host, text, &held);
        const QString path = target.path();
        ASSERT_TRUE(path.startsWith(QStringLiteral("/app/held/"))) << target.toString().toStdString();
        EXPECT_EQ(target.authority(), host);
        EXPECT_EQ(path.size(), QStringLiteral("/app/held/").size() + HeldTexts::kNameLength);
        EXPECT_EQ(AddressRouter::pageText(host, target, &held), text);
        // Without the store (a service of the user's own) the long lookup address all the same.
        EXPECT_EQ(AddressRouter::route(host, text), AddressRouter::lookupPage(host, text));
    }
}

TEST(PageTextTest, IsTheInputOfTheServicesLookupAndHeldPagesOnly) {
    HeldTexts held;
    const QString host = QString::fromLatin1(kHost);
    const std::string name = held.hold("held text");
    struct Case {
        const char* url;
        std::optional<QByteArray> text;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/zt300/qrRouterAction.do?lan=en&ver=P131E&input=a%26b%20c%83e",
         "a&b c\x83\x65"},
        // The start page's form writes a space as '+'.
        {"http://127.0.0.1:8080/zt300/qrRouterAction.do?lan=en&ver=P131E&input=two+words", "two words"},
        {"http://127.0.0.1:8080/zt300/qrRouterAction.do", ""},
        {"http://127.0.0.1:8080/zt300/qrRouterAction.do?input=a&input=b", std::nullopt},
        {"http://127.0.0.1:8081/zt300/qrRouterAction.do?input=a", std::nullopt},
        {"https://127.0.0.1:8080/zt300/qrRouterAction.do?input=a", std::nullopt},
        {"http://127.0.0.1:8080/app/weben/", std::nullopt},
        {"http://127.0.0.1:8080/app/held/0123456789abcdef0123456789abcdef", std::nullopt},
        {"http://example.com/zt300/qrRouterAction.do?input=a", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressRouter::pageText(host, QUrl(QString::fromLatin1(c.url)), &held), c.text) << c.url;
    }
    EXPECT_EQ(AddressRouter::pageText(host, AddressRouter::heldPage(host, name), &held), "held text");
    EXPECT_EQ(AddressRouter::pageText(host, AddressRouter::heldPage(host, name), nullptr), std::nullopt);
}

TEST(LookupPageTest, CarriesEveryByteButTheUnreservedOnesAsUpperCaseHex) {
    // The bytes exactly, whatever their character set, NUL included.
    const QByteArray bytes("\x00\x7f\x80\xff\x83\x65", 6);
    EXPECT_EQ(AddressRouter::lookupPage(QString::fromLatin1(kHost), bytes).toEncoded(),
              (kLookupPrefix + QStringLiteral("%00%7F%80%FF%83e")).toLatin1());
}

TEST(StartPageTest, IsTheServicesWebenPath) {
    EXPECT_EQ(AddressRouter::startPage(QString::fromLatin1(kHost)).toString(),
              QStringLiteral("http://127.0.0.1:8080/app/weben/"));
}

} // namespace
} // namespace kodeon
