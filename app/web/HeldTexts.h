#pragma once
// Texts too long for a lookup address, held for the browser pane under names nobody can guess.
//
// A lookup address carries its text percent-encoded, up to three bytes for one, and the service reads
// request targets of at most WebSite::kMaxTargetLength bytes: a long text (a large symbol holds up to
// 7,089 digits or 2,953 bytes) would be refused. The window puts such a text in here instead and opens
// kPathPrefix followed by the name it got back; the service shows that name's text on the lookup page.
//
// A name is kNameLength lower-case hex digits, 128 bits from the kernel's random source (getrandom), so a
// local user who can reach the loopback service cannot find a held text by trying names, and a name is
// compared in constant time. At most kCapacity texts are held, in memory only, for the run of the program:
// holding one more drops the oldest (its address then answers 404). The same bytes held again keep their
// name and count as the newest, so a text scanned over and over takes one place.
//
// Thread-safe: the window holds texts on the user-interface thread while the server's workers find them.

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kodeon {

class HeldTexts {
public:
    static constexpr std::size_t kCapacity = 16;
    static constexpr std::size_t kNameLength = 32;
    // The longest text held: the address bar's longest text (65,536 characters) in UTF-8.
    static constexpr std::size_t kMaxTextLength = 4 * 65536;
    // "/app/held/" NAME is a held text's page.
    static constexpr std::string_view kPathPrefix = "/app/held/";

    // Holds the bytes and returns their name; empty when the text is longer than kMaxTextLength or the
    // random source failed (the caller then has no short address for it).
    std::string hold(std::string_view bytes);
    // The bytes held under the name, or nothing (unknown, dropped or malformed name).
    std::optional<std::string> find(std::string_view name) const;

private:
    struct Entry {
        std::array<char, kNameLength> name;
        std::string bytes;
    };
    static bool newName(std::array<char, kNameLength>& name);

    mutable std::mutex lock;
    std::deque<Entry> entries; // oldest first
};

} // namespace kodeon
