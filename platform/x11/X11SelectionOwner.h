#pragma once
// A text on the X CLIPBOARD selection, served the way the command-line clipboard tools do: the process
// owns the selection and answers every request for it (as UTF8_STRING, STRING, TEXT or
// text/plain;charset=utf-8; TARGETS lists them) until another client takes it, then returns. Meant for a
// process of its own (kodeon-send starts one), since it serves for as long as the selection stays its.
//
// Texts up to the server's largest request (at least 256 KiB) are served in one piece.

#include <functional>
#include <string>

namespace kodeon {

class X11SelectionOwner {
public:
    // Owns CLIPBOARD on `display` (empty: $DISPLAY) with `utf8`, calls `owned` once the server says the
    // selection is ours, and serves it until another owner takes it (true) or the server goes. False at
    // once when the display cannot be reached or the selection cannot be taken.
    static bool serve(const std::string& utf8, const std::string& display,
                      const std::function<void()>& owned);
};

} // namespace kodeon
