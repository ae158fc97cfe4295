/*
 * Types through a portal session: connect() opens it, prepare() asks for consent, and
 * typeCharacters() sends a press and a release per character once canType() agrees.
 */
#include "platform/portal/PortalKeyboard.h"

#include <utility>

namespace kodeon {

std::unique_ptr<PortalKeyboard> PortalKeyboard::connect() {
    return connect(PortalOptions{});
}

std::unique_ptr<PortalKeyboard> PortalKeyboard::connect(PortalOptions options) {
    // Copied first, because the options are moved into the session on the next line.
    std::string display = options.xDisplay;
    std::unique_ptr<PortalSession> session = PortalSession::open(std::move(options));
    if (!session) {
        return nullptr;
    }
    return std::unique_ptr<PortalKeyboard>(new PortalKeyboard(std::move(session), std::move(display)));
}

PortalKeyboard::PortalKeyboard(std::unique_ptr<PortalSession> session, std::string display)
    : session_(std::move(session)), keymap_(std::move(display)) {}

void PortalKeyboard::prepare() {
    session_->ask();
}

bool PortalKeyboard::canType(std::u32string_view characters) {
    return session_->consent() == PortalConsent::Given && keymap_.covers(characters);
}

TypeResult PortalKeyboard::typeCharacters(std::u32string_view characters) {
    if (!canType(characters)) {
        return {TypeOutcome::NoDisplay, 0};
    }
    session_->settle();
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::uint32_t keysym = PredictedKeymap::keysymFor(characters[i]);
        if (!session_->sendKey(keysym, true)) {
            return {TypeOutcome::NoDisplay, i};
        }
        if (!session_->sendKey(keysym, false)) {
            // The press already went out, so the character counts. If the third character (i = 2)
            // fails on its release, 3 are reported; if it fails on its press, 2.
            return {TypeOutcome::NoDisplay, i + 1};
        }
    }
    return {TypeOutcome::Typed, characters.size()};
}

} // namespace kodeon
