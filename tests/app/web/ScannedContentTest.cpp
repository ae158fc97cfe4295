#include "app/web/ScannedContent.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using Kind = ScannedContent::Kind;

std::string fieldValue(const ScannedContent& content, const std::string& label) {
    for (const ScannedContent::Field& field : content.fields) {
        if (field.label == label) {
            return field.value;
        }
    }
    return "<none>";
}

std::string firstAction(const ScannedContent& content) {
    return content.actions.empty() ? "<none>" : content.actions.front().href;
}

TEST(ScannedContent, RecognisesTheUsualKinds) {
    struct Case {
        std::string text;
        Kind kind;
        std::string label; // a field to check
        std::string value;
        std::string action; // the first action's link
    };
    const std::vector<Case> cases = {
        {"https://example.org/a?b=c#d", Kind::WebAddress, "Host", "example.org",
         "https://example.org/a?b=c#d"},
        {"HTTP://EXAMPLE.ORG:8080", Kind::WebAddress, "Host", "EXAMPLE.ORG", "HTTP://EXAMPLE.ORG:8080"},
        {"www.example.org/x", Kind::WebAddress, "Host", "www.example.org", "http://www.example.org/x"},
        {"http://[::1]:80/", Kind::WebAddress, "Host", "[::1]", "http://[::1]:80/"},
        {"http://bank.example@evil.example/", Kind::WebAddress, "Host", "evil.example",
         "http://bank.example@evil.example/"},
        {"https://\xE4\xBE\x8B.jp/\xE3\x81\x82", Kind::WebAddress, "Host", "\xE4\xBE\x8B.jp",
         "https://%E4%BE%8B.jp/%E3%81%82"},
        {"mailto:a.b@example.org?subject=Hi%20there&body=x%26y", Kind::Email, "Subject", "Hi there",
         "mailto:a.b@example.org?subject=Hi%20there&body=x%26y"},
        {"MATMSG:TO:a@example.org;SUB:Hello;BODY:Line\\;two;;", Kind::Email, "Message", "Line;two",
         "mailto:a@example.org?subject=Hello&body=Line%3Btwo"},
        {"  someone@example.org\n", Kind::Email, "To", "someone@example.org", "mailto:someone@example.org"},
        {"tel:+81-3-1234-5678", Kind::Telephone, "Number", "+81-3-1234-5678", "tel:+81-3-1234-5678"},
        {"SMSTO:+15551234:Meet at 6", Kind::Sms, "Message", "Meet at 6", "sms:+15551234?body=Meet%20at%206"},
        {"sms:12345?body=Hi", Kind::Sms, "Number", "12345", "sms:12345?body=Hi"},
        {"geo:35.6586,139.7454?q=Tokyo%20Tower", Kind::Geo, "Place", "Tokyo Tower",
         "https://www.openstreetmap.org/?mlat=35.6586&mlon=139.7454#map=16/35.6586/139.7454"},
        {"WIFI:T:WPA;S:My\\;Net;P:pa\\:ss;H:true;;", Kind::Wifi, "Network name", "My;Net", "<none>"},
        {"WIFI:S:Cafe;;", Kind::Wifi, "Security", "None (open network)", "<none>"},
        {"MECARD:N:Doe,John;TEL:+1555;EMAIL:j@example.org;;", Kind::Contact, "Name", "John Doe", "<none>"},
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nORG:Acme;Research\r\nTEL;TYPE=cell:+1 555\r\n"
         "NOTE:two\\nlines\r\nEND:VCARD",
         Kind::Contact, "Organisation", "Acme, Research", "<none>"},
        {"BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Review\nDTSTART:20261218T093000Z\nDTEND:20261218\n"
         "LOCATION:Room\n 4\nEND:VEVENT\nEND:VCALENDAR",
         Kind::Event, "Starts", "2026-12-18 09:30 UTC", "<none>"},
        {"Hello, world", Kind::PlainText, "", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        const ScannedContent content = ScannedContent::classify(c.text);
        EXPECT_EQ(content.kind, c.kind) << c.text;
        if (!c.label.empty()) {
            EXPECT_EQ(fieldValue(content, c.label), c.value) << c.text;
        }
        EXPECT_EQ(firstAction(content), c.action) << c.text;
    }
    // A host with letters of another script gets a note, written in UTF-8 or in its ASCII "xn--" form.
    for (const auto& [address, noted] : {std::pair<const char*, bool>{"https://\xD0\xB0pple.com/", true},
                                         {"http://xn--pple-43d.com/", true},
                                         {"http://shop.XN--pple-43d.com:8080/", true},
                                         {"http://www.xn--80ak6aa92e.com", true},
                                         {"https://apple.com/", false},
                                         {"http://axn--b.example/", false},
                                         {"http://xn-a.example/", false}}) {
        EXPECT_EQ(fieldValue(ScannedContent::classify(address), "Note") != "<none>", noted) << address;
    }
    // A user name in front of the host is not the site the address opens.
    EXPECT_EQ(fieldValue(ScannedContent::classify("http://127.0.0.1:18777@evil.example/"), "Note"),
              "This address opens evil.example: the part before the @ is a user name, not the site.");
    const ScannedContent wifi = ScannedContent::classify("WIFI:T:WPA;S:Net;P:secret;;");
    ASSERT_EQ(wifi.fields.back().label, "Password");
    EXPECT_TRUE(wifi.fields.back().secret);
    EXPECT_EQ(
        fieldValue(ScannedContent::classify("BEGIN:VCALENDAR\nBEGIN:VEVENT\nLOCATION:Room\n 4\nEND:VEVENT"),
                   "Place"),
        "Room4"); // folded line
}

TEST(ScannedContent, NeverLinksAnotherScheme) {
    // Texts that look like addresses but are not plain http(s) ones: no link is made from them.
    const std::vector<std::string> hostile = {
        "javascript:alert(1)//http://x",
        "file:///etc/passwd?http:",
        "data:text/html,<script>alert(1)</script>",
        "http://exa mple.org/",
        "http://example.org/\"onmouseover=\"alert(1)",
        "http://<script>/",
        "http:///nohost",
        "https://",
        "http://a..b/",
        "mailto:<script>@x.org",
        "tel:javascript:alert(1)",
        "geo:nan,nan",
        "geo:91,0",
        "sms:x\"y",
    };
    for (const std::string& text : hostile) {
        const ScannedContent content = ScannedContent::classify(text);
        EXPECT_NE(content.kind, Kind::WebAddress) << text;
        EXPECT_TRUE(content.actions.empty()) << text;
        for (const ScannedContent::Field& field : content.fields) {
            EXPECT_TRUE(field.href.empty()) << text << " " << field.label;
        }
    }
    EXPECT_FALSE(ScannedContent::isSafeHref("javascript:alert(1)"));
    EXPECT_FALSE(ScannedContent::isSafeHref(" http://x"));
    EXPECT_TRUE(ScannedContent::isSafeHref("HTTPS://x"));
}

} // namespace
} // namespace kodeon
