#include "app/AddressRouter.h"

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
                    RouteCase{"https://a/?u=http://b", true, ""},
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
                    RouteCase{"http:", false, "http%3A"}, RouteCase{"~-._ 09AZaz", false, "~-._%2009AZaz"}));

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
