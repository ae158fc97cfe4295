#pragma once
// A keyboard session of the desktop's RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop on the
// session bus): asks the user's consent once (CreateSession, SelectDevices for the keyboard, Start, each
// answered by its request's Response signal), keeps the session open for the object's life and presses
// keys in it by keysym (NotifyKeyboardKeysym). Its first key event, right after the start, is a VoidSymbol
// press and release: compositors lose the first event of a session (mutter always did). A refused consent, a
// session the desktop closes (the user revoked it) or a portal that goes away ends the session with one line
// on standard error; asking again then waits a while (PortalOptions::askAgainAfter), so a user who said no is
// not asked at every scan.
//
// Portal version 2 and later keep a consent while the program runs (persist mode 1): the restore token
// from Start is passed to the next SelectDevices, so a new session after a portal restart needs no dialog.
// Version 1 has no tokens: each new session asks.
//
// Threads: ask() from any thread; consent(), waitForAnswer() from any; sendKey() and settle() from one
// thread at a time. The D-Bus signals are handled on the object's own thread (a GLib main loop on its own
// context), which the destructor ends after closing the session.

#include "platform/portal/PortalOptions.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace kodeon {

enum class PortalConsent {
    NotAsked, // no session yet
    Asking,   // the desktop's dialog is open (or the session is being made)
    Given,    // a started session with the keyboard
    Ended,    // refused, revoked, or the portal went away: asked again only after a while
};

class PortalSession {
public:
    // Connects to the bus and reads the portal's RemoteDesktop version and device types. Nothing when there
    // is no bus, no RemoteDesktop portal on it, or the portal offers no keyboard.
    static std::unique_ptr<PortalSession> open(PortalOptions options);
    ~PortalSession();
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    // Starts asking for consent when there is no session (NotAsked, or Ended long enough ago); otherwise
    // does nothing. Returns at once: the answer comes later.
    void ask();

    PortalConsent consent() const;
    // Waits until the consent is no longer Asking, at most `timeout`; returns it.
    PortalConsent waitForAnswer(std::chrono::milliseconds timeout) const;
    std::uint32_t version() const { return version_; }

    // Waits until the session has been started for PortalOptions::settle.
    void settle();
    // Presses (or releases) the key of `keysym`. False when the session has ended or the call failed (the
    // portal went away): the session is Ended then.
    bool sendKey(std::uint32_t keysym, bool pressed);

private:
    PortalSession(PortalOptions options, GDBusConnection* connection, std::uint32_t version);

    using Response = std::function<void(std::uint32_t code, GVariant* results)>;
    void run();
    void onWorker(std::function<void()> task);
    void request(const char* method, GVariant* parameters, const std::string& token, Response then);
    void createSession();
    void selectDevices();
    void start();
    void started(std::uint32_t devices);
    bool notify(const std::string& session, std::uint32_t keysym, bool pressed, std::string& why);
    void end(const std::string& why);
    void closeSession(const std::string& session);
    static void onResponse(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                           void*);
    static void onClosed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                         void*);
    static void onOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant*, void*);
    // The session being made; empty when asking has ended meanwhile.
    std::string askingSession() const;
    std::string nextToken();
    std::chrono::steady_clock::time_point now() const;

    PortalOptions options_;
    GDBusConnection* connection_;
    const std::uint32_t version_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::string senderPath_; // the unique name as a path element ("1_42")

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    PortalConsent consent_ = PortalConsent::NotAsked;
    std::string session_;                             // the session's object path while Asking or Given
    std::chrono::steady_clock::time_point since_;     // when Ended: the end (PortalOptions::clock)
    std::chrono::steady_clock::time_point startedAt_; // when Given: the start (real time)

    // The worker's own (touched on its thread only).
    unsigned tokens_ = 0;
    unsigned responseSubscription_ = 0;
    unsigned closedSubscription_ = 0;
    unsigned ownerSubscription_ = 0;
    Response pending_;
    std::string restoreToken_;

    std::thread worker_;
};

} // namespace kodeon
