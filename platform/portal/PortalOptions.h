#pragma once
// What the RemoteDesktop portal path can be given instead of its defaults: the tests' private bus, a clock
// they move, no wait after the session starts, their own error lines.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace kodeon {

struct PortalOptions {
    // The D-Bus address of the session bus; empty: the session bus of the environment.
    std::string busAddress;
    // The X display whose keyboard map predicts the compositor's (XWayland's); empty: DISPLAY.
    std::string xDisplay;
    // The clock of the "ask again after a refusal" rule; empty: std::chrono::steady_clock::now.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // How long to wait after the session starts before the first key of a text, beside the wake-up event
    // PortalSession sends at the start (a margin: the wake-up alone kept every first key in mutter).
    std::chrono::milliseconds settle{500};
    // After a refusal, a revoked session or a vanished portal, prepare() asks again only this much later.
    std::chrono::seconds askAgainAfter{60};
    // Receives each error line (no line feed); empty: standard error, prefixed "kodeon: ".
    std::function<void(std::string_view)> report;
};

} // namespace kodeon
