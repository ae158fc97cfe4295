#pragma once
// Typing into native Wayland windows through the desktop's RemoteDesktop portal (GNOME, KDE Plasma): the
// user consents once per run (prepare(), the desktop's dialog), the session stays open while the object
// lives, and each character is pressed and released as a keysym. The compositor maps keysyms through the
// user's keyboard map and silently drops those it lacks, so canType() allows a text only when every
// character is on the map predicted from XWayland's (PredictedKeymap).
//
// The portal tells nothing about the focus: typing cannot stop when the user switches windows part way.
// Nor can it see or release keys the user holds on the real keyboard: the keys typed add no modifier of
// their own beyond the Shift or AltGr the compositor itself adds for a keysym's level, and every key
// pressed is released before the next.
//
// Threads: as NativeTyper (prepare() on the user-interface thread, canType() and typeCharacters() on
// delivery's). Owns its session (PortalSession) and keymap prediction.

#include "platform/NativeTyper.h"
#include "platform/portal/PortalOptions.h"
#include "platform/portal/PortalSession.h"
#include "platform/portal/PredictedKeymap.h"

#include <memory>

namespace kodeon {

class PortalKeyboard final : public NativeTyper {
public:
    // Nothing when there is no session bus or no RemoteDesktop portal with a keyboard on it.
    static std::unique_ptr<PortalKeyboard> connect();
    static std::unique_ptr<PortalKeyboard> connect(PortalOptions options);

    std::string_view name() const override { return "RemoteDesktop portal"; }
    // Asks for consent when there is no session; after a refusal, a revoked session or a vanished portal
    // only once PortalOptions::askAgainAfter has passed.
    void prepare() override;
    // Consent given and every character on the predicted keyboard map.
    bool canType(std::u32string_view characters) override;
    // NoDisplay with nothing typed when canType() would say no; NoDisplay part way when the portal goes
    // away or the session ends (the rest is not sent). Never TargetLost: the portal reports no focus.
    TypeResult typeCharacters(std::u32string_view characters) override;

    PortalSession& session() { return *session_; }

private:
    PortalKeyboard(std::unique_ptr<PortalSession> session, std::string display);

    std::unique_ptr<PortalSession> session_;
    PredictedKeymap keymap_;
};

} // namespace kodeon
