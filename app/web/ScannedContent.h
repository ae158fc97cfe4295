#pragma once
// What a scanned text is, and what a user may want to do with it: a web address to open, an e-mail to
// write, a number to call or text, a place, a Wi-Fi network, a contact, a calendar event, or plain text.
// The recognised forms are the usual ones of QR codes: http(s) addresses (and "www." hosts), mailto: and
// MATMSG: and bare e-mail addresses, tel:, sms:/SMSTO:, geo:, WIFI:, MECARD:, vCard and iCalendar events.
//
// Links are built only from the parts the parser took apart and checked, so a text can never produce a
// link with another scheme (javascript:, file:, data: ...) than the one its kind implies.
//
// A plain value type, safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace kodeon {

class ScannedContent {
public:
    enum class Kind { WebAddress, Email, Telephone, Sms, Geo, Wifi, Contact, Event, PlainText };

    struct Field {
        std::string label;   // English caption, e.g. "Network name"
        std::string value;   // UTF-8 text as shown
        std::string href;    // a link for the value (http, https, mailto, tel, sms), or empty
        bool secret = false; // hidden until the user asks (a Wi-Fi password)
    };

    struct Action {
        std::string label; // e.g. "Open"
        std::string href;
    };

    // Recognises the kind of `text` (UTF-8). Blanks around the text do not count for the recognition.
    static ScannedContent classify(std::string_view text);

    // The kind's caption, e.g. "Web address".
    static std::string_view kindName(Kind kind);

    // Whether `href` has one of the schemes a link may carry.
    static bool isSafeHref(std::string_view href);

    Kind kind = Kind::PlainText;
    std::vector<Field> fields;
    std::vector<Action> actions;
};

} // namespace kodeon
