/*
 * Obtains a keyboard session from the desktop portal over D-Bus and sends keysym events through
 * it. open() checks the portal and the constructor starts a worker thread; ask() posts
 * createSession() to that thread, and each answer then starts the next step: device choice, start,
 * wake-up key, consent Given. A failed step goes to end(), which records Ended and has the session
 * closed on the worker. Consent, session path and the two times are shared under mutex_, while
 * subscriptions, tokens and the pending callback stay on the worker and need no lock. sendKey()
 * works only while the consent is Given.
 */
#include "platform/portal/PortalSession.h"

#include <cstdio>
#include <gio/gio.h>
#include <optional>
#include <utility>

namespace kodeon {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";
constexpr std::uint32_t kKeyboard = 1;              // the device type bit of a keyboard
constexpr std::uint32_t kWakeUpKeysym = 0x00ffffff; // VoidSymbol
// The first call may start the portal (bus activation); later calls are answered at once, the user's
// answer comes in a signal.
constexpr int kActivationTimeoutMs = 10000;
constexpr int kCallTimeoutMs = 5000;

// unique_ptr skips its deleter for null, so a guard can go around the error pointer whether or not
// the call failed.
struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;
struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Gives nullopt both for a failed call and for a value of the wrong type. Blocks the caller, for
// up to kActivationTimeoutMs when the portal has to be started first.
std::optional<std::uint32_t> portalProperty(GDBusConnection* connection, const char* name) {
    GError* error = nullptr;
    Variant reply(
        g_dbus_connection_call_sync(connection, kPortal, kPortalPath, "org.freedesktop.DBus.Properties",
                                    "Get", g_variant_new("(ss)", kRemoteDesktop, name), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, kActivationTimeoutMs, nullptr, &error));
    Error guard(error);
    if (!reply) {
        return std::nullopt;
    }
    GVariant* value = nullptr;
    // The "v" format hands out a new reference to the inner value, so that value needs its own
    // guard beside the reply's.
    g_variant_get(reply.get(), "(v)", &value);
    Variant held(value);
    // The reply type "(v)" lets a value of any type through, and g_variant_get_uint32() may only
    // be called on a uint32.
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        return std::nullopt;
    }
    return g_variant_get_uint32(value);
}

} // namespace

std::unique_ptr<PortalSession> PortalSession::open(PortalOptions options) {
    GError* error = nullptr;
    // The given address is duplicated so that both branches yield memory that g_free() can release
    // below.
    gchar* address = options.busAddress.empty()
                         ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                         : g_strdup(options.busAddress.c_str());
    Error addressError(error);
    if (address == nullptr) {
        return nullptr;
    }
    error = nullptr;
    // A connection of our own (not GLib's shared one): its signals go to our thread, and it closes with us.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    Error connectError(error);
    g_free(address);
    if (connection == nullptr) {
        return nullptr;
    }
    const std::optional<std::uint32_t> version = portalProperty(connection, "version");
    const std::optional<std::uint32_t> devices = portalProperty(connection, "AvailableDeviceTypes");
    // The device types are a bit mask: 3 & 1 is 1 and passes, 6 & 1 is 0 and gives no session
    // object.
    if (!version || !devices || (*devices & kKeyboard) == 0) {
        g_object_unref(connection);
        return nullptr;
    }
    return std::unique_ptr<PortalSession>(new PortalSession(std::move(options), connection, *version));
}

// Takes over the caller's reference to the connection; the destructor releases it. context_ has to
// stay declared before loop_, because the loop is made from it in the initializer list.
PortalSession::PortalSession(PortalOptions options, GDBusConnection* connection, std::uint32_t version)
    : options_(std::move(options)), connection_(connection), version_(version),
      context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    // Request and session paths carry the caller's unique name without its colon, dots as underscores.
    std::string sender = g_dbus_connection_get_unique_name(connection_);
    // For example ":1.42" becomes ":1_42" here, and dropping the colon leaves "1_42".
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    senderPath_ = sender.substr(sender.starts_with(':') ? 1 : 0);
    // Started last: run() uses the connection, the context and the loop at once, so they must be
    // complete by now.
    worker_ = std::thread([this] { run(); });
}

// The quit is posted as a task, so it is carried out inside the running loop; a direct quit could
// come before g_main_loop_run() and be lost. The join has to precede the close, since run() still
// uses the connection to close the session.
PortalSession::~PortalSession() {
    onWorker([this] { g_main_loop_quit(loop_); });
    worker_.join();
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void PortalSession::run() {
    // GLib delivers a signal in the context that was the thread's default when it was subscribed,
    // so this must come before the first subscription.
    g_main_context_push_thread_default(context_);
    // Any change of the portal's owner ends a session: a new portal process knows nothing of it.
    ownerSubscription_ = g_dbus_connection_signal_subscribe(
        connection_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kPortal, G_DBUS_SIGNAL_FLAGS_NONE, &PortalSession::onOwnerChanged, this,
        nullptr);
    g_main_loop_run(loop_);
    std::string session;
    {
        // Taken out under the lock, but closed outside it, because the close is a blocking call.
        std::lock_guard lock(mutex_);
        session = std::exchange(session_, {});
    }
    closeSession(session);
    g_dbus_connection_signal_unsubscribe(connection_, ownerSubscription_);
    // Still set when the loop ends while a request waits for its answer. The subscriptions carry a
    // bare `this`, so none may outlive the worker.
    if (responseSubscription_ != 0) {
        g_dbus_connection_signal_unsubscribe(connection_, std::exchange(responseSubscription_, 0));
    }
    g_main_context_pop_thread_default(context_);
}

// Runs the task on the worker: queued when called from another thread, run at once when called on
// the worker itself. The heap copy is deleted by the destroy callback, which GLib also calls for a
// task dropped without having run.
void PortalSession::onWorker(std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::chrono::steady_clock::time_point PortalSession::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

// Returns a copy, so the caller can make a slow D-Bus call with the path without holding the lock.
std::string PortalSession::askingSession() const {
    std::lock_guard lock(mutex_);
    return consent_ == PortalConsent::Asking ? session_ : std::string();
}

// The counter has no lock, so call this on the worker only. It keeps counting across sessions, so
// a later request does not reuse an earlier one's path.
std::string PortalSession::nextToken() {
    return "kodeon" + std::to_string(++tokens_);
}

void PortalSession::ask() {
    {
        std::lock_guard lock(mutex_);
        if (consent_ == PortalConsent::Asking || consent_ == PortalConsent::Given) {
            return;
        }
        // With 60 seconds, a call 59 seconds after the end returns and one at 60 goes on. The
        // clock is called with mutex_ held, here and in end(), so it must not call back into
        // methods that lock it.
        if (consent_ == PortalConsent::Ended && now() - since_ < options_.askAgainAfter) {
            return;
        }
        // Set under the same lock as the checks, so of two threads calling at once only one starts
        // a session.
        consent_ = PortalConsent::Asking;
    }
    changed_.notify_all();
    onWorker([this] { createSession(); });
}

PortalConsent PortalSession::consent() const {
    std::lock_guard lock(mutex_);
    return consent_;
}

// ask() sets Asking before it returns, so calling this right after it does wait. Without an ask()
// it returns NotAsked at once, and after a timeout it returns Asking.
PortalConsent PortalSession::waitForAnswer(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return consent_ != PortalConsent::Asking; });
    return consent_;
}

// Makes one portal call and stores `then` for onResponse(), so one request can be open at a time.
// `token` must equal the handle_token inside `parameters`, because the answer's path is built from
// it: sender "1_42" and token "kodeon1" give ".../request/1_42/kodeon1". Runs on the worker and
// consumes the floating `parameters` on each path.
void PortalSession::request(const char* method, GVariant* parameters, const std::string& token,
                            Response then) {
    // The portal's unique name: only its Response signals count.
    GError* error = nullptr;
    Variant owner(g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetNameOwner",
                                              g_variant_new("(s)", kPortal), G_VARIANT_TYPE("(s)"),
                                              G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
    Error ownerError(error);
    if (!owner) {
        // No call will take over the floating parameters here, so they are sunk and released by
        // hand.
        g_variant_unref(g_variant_ref_sink(parameters));
        end("the portal went away");
        return;
    }
    const char* unique = nullptr;
    // "&s" borrows the string from `owner`, which therefore has to live until the subscription is
    // made.
    g_variant_get(owner.get(), "(&s)", &unique);
    const std::string path = "/org/freedesktop/portal/desktop/request/" + senderPath_ + "/" + token;
    // Left over when an earlier session ended before its request was answered.
    if (responseSubscription_ != 0) {
        g_dbus_connection_signal_unsubscribe(connection_, responseSubscription_);
    }
    pending_ = std::move(then);
    // Subscribed before the call, so that an answer given at once is not missed.
    responseSubscription_ = g_dbus_connection_signal_subscribe(
        connection_, unique, kRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &PortalSession::onResponse, this, nullptr);
    error = nullptr;
    Variant reply(g_dbus_connection_call_sync(
        connection_, kPortal, kPortalPath, kRemoteDesktop, method, parameters, G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error));
    Error callError(error);
    if (!reply) {
        // Withdrawn before end(), so that a late signal finds no callback to run.
        g_dbus_connection_signal_unsubscribe(connection_, std::exchange(responseSubscription_, 0));
        pending_ = nullptr;
        end(std::string("the portal refused ") + method + ": " + (error ? error->message : "no answer"));
    }
}

void PortalSession::onResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, void* data) {
    auto* self = static_cast<PortalSession*>(data);
    // The type is checked first because g_variant_get() below requires exactly this signature.
    if (self->responseSubscription_ == 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    // Dropped before `then` runs: `then` usually makes the next request, which stores its own
    // subscription in the same field.
    g_dbus_connection_signal_unsubscribe(self->connection_, std::exchange(self->responseSubscription_, 0));
    // Moved to a local because the next request assigns pending_, which would destroy the callback
    // while it is running.
    Response then = std::exchange(self->pending_, nullptr);
    // The session may have ended while the dialog was open; the answer is then dropped, so the
    // chain does not go on.
    if (self->consent() != PortalConsent::Asking || !then) {
        return;
    }
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    // Keeps the results alive during `then` only; strings looked up in them with "&s" must be
    // copied to be kept.
    Variant held(results);
    then(code, results);
}

namespace {

// A refused dialog (1) and any other failure (2) of a request.
std::string refusal(const char* step, std::uint32_t code) {
    // A step may also pass code 0 when an answer lacks what it needs: createSession() without a
    // handle reports "the portal failed to make a session".
    return code == 1 ? std::string("consent refused") : std::string("the portal failed to ") + step;
}

// Builds a floating a{sv} dictionary that takes over the floating values. The result has to be
// passed on to a call that sinks it, such as g_variant_new().
GVariant* options(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [key, value] : entries) {
        g_variant_builder_add(&builder, "{sv}", key, value);
    }
    return g_variant_builder_end(&builder);
}

} // namespace

void PortalSession::createSession() {
    const std::string token = nextToken();
    // The first token names the request and the second the session; on the first ask they are
    // "kodeon1" and "kodeon2".
    const std::string sessionToken = nextToken();
    GVariant* parameters = g_variant_new(
        "(@a{sv})", options({{"handle_token", g_variant_new_string(token.c_str())},
                             {"session_handle_token", g_variant_new_string(sessionToken.c_str())}}));
    request("CreateSession", parameters, token, [this](std::uint32_t code, GVariant* results) {
        const char* handle = nullptr;
        // The code is tested first, so the results are read only on success. The path is checked
        // because the later calls pack it as type "o", which accepts only valid object paths.
        if (code != 0 || !g_variant_lookup(results, "session_handle", "&s", &handle) ||
            !g_variant_is_object_path(handle)) {
            end(refusal("make a session", code));
            return;
        }
        {
            std::lock_guard lock(mutex_);
            session_ = handle;
        }
        // The desktop closes the session when the user revokes it.
        closedSubscription_ = g_dbus_connection_signal_subscribe(connection_, nullptr, kSession, "Closed",
                                                                 handle, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                 &PortalSession::onClosed, this, nullptr);
        selectDevices();
    });
}

void PortalSession::selectDevices() {
    const std::string session = askingSession();
    if (session.empty()) {
        return;
    }
    const std::string token = nextToken();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&builder, "{sv}", "types", g_variant_new_uint32(kKeyboard));
    if (version_ >= 2) {
        // Kept while the program runs (persist mode 1); the token spares the dialog of the next session.
        g_variant_builder_add(&builder, "{sv}", "persist_mode", g_variant_new_uint32(1));
        // Empty until a Start has returned a token, so the first session goes without one.
        if (!restoreToken_.empty()) {
            g_variant_builder_add(&builder, "{sv}", "restore_token",
                                  g_variant_new_string(restoreToken_.c_str()));
        }
    }
    GVariant* parameters = g_variant_new("(oa{sv})", session.c_str(), &builder);
    request("SelectDevices", parameters, token, [this](std::uint32_t code, GVariant*) {
        if (code != 0) {
            end(refusal("select the keyboard", code));
            return;
        }
        start();
    });
}

void PortalSession::start() {
    const std::string session = askingSession();
    if (session.empty()) {
        return;
    }
    const std::string token = nextToken();
    GVariant* parameters = g_variant_new("(os@a{sv})", session.c_str(), "",
                                         options({{"handle_token", g_variant_new_string(token.c_str())}}));
    request("Start", parameters, token, [this](std::uint32_t code, GVariant* results) {
        guint32 devices = 0;
        // An answer without a device mask counts as a failure even when its code is 0.
        if (code != 0 || !g_variant_lookup(results, "devices", "u", &devices)) {
            end(refusal("start the session", code));
            return;
        }
        const char* restore = nullptr;
        // Copied, since the string belongs to the results. When the answer brings no token, the
        // earlier one stays.
        if (version_ >= 2 && g_variant_lookup(results, "restore_token", "&s", &restore)) {
            restoreToken_ = restore;
        }
        started(devices);
    });
}

void PortalSession::started(std::uint32_t devices) {
    // A successful Start can still lack the keyboard: a mask of 2 gives 2 & 1 = 0 and ends the
    // session.
    if ((devices & kKeyboard) == 0) {
        end("the desktop granted no keyboard");
        return;
    }
    const std::string session = askingSession();
    if (session.empty()) {
        return;
    }
    // The session's first key event wakes the compositor's virtual keyboard and is lost (mutter loses it
    // however long one waits): that event is VoidSymbol, on no keyboard map, so no program sees a key.
    std::string why;
    if (!notify(session, kWakeUpKeysym, true, why) || !notify(session, kWakeUpKeysym, false, why)) {
        end(why);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Set only after both wake-up events went through: sendKey() refuses until then, so no key
        // of a text can become the session's first event.
        consent_ = PortalConsent::Given;
        startedAt_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
}

// Can run on the worker or, through sendKey(), on the caller's thread, so the report function has
// to cope with both.
void PortalSession::end(const std::string& why) {
    std::string session;
    {
        std::lock_guard lock(mutex_);
        // One loss can be noticed twice, by a failed key and by the owner signal. The second call
        // stops here, so there is one report line and the waiting time is not started anew.
        if (consent_ != PortalConsent::Asking && consent_ != PortalConsent::Given) {
            return;
        }
        consent_ = PortalConsent::Ended;
        since_ = now();
        session = std::exchange(session_, {});
    }
    const std::string line =
        "RemoteDesktop portal: " + why + "; texts for native Wayland windows go to the clipboard";
    // Called without the lock, so the receiver may ask for consent().
    if (options_.report) {
        options_.report(line);
    } else {
        std::fprintf(stderr, "kodeon: %s\n", line.c_str());
    }
    changed_.notify_all();
    // The closing is left to the worker because closedSubscription_ may be touched only there.
    onWorker([this, session] { closeSession(session); });
}

void PortalSession::closeSession(const std::string& session) {
    // Unsubscribed even when there is no session path, and before the close, so that our own Close
    // is not taken for the user's.
    if (closedSubscription_ != 0) {
        g_dbus_connection_signal_unsubscribe(connection_, std::exchange(closedSubscription_, 0));
    }
    if (session.empty()) {
        return;
    }
    // Fails harmlessly when the desktop has closed it already or the portal is gone.
    Variant reply(g_dbus_connection_call_sync(connection_, kPortal, session.c_str(), kSession, "Close",
                                              nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                              kCallTimeoutMs, nullptr, nullptr));
}

void PortalSession::onClosed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                             void* data) {
    static_cast<PortalSession*>(data)->end("the desktop ended the typing session");
}

void PortalSession::onOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                   GVariant* parameters, void* data) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    // An empty old owner means the portal has just appeared, as when the first call starts it;
    // that ends nothing.
    if (oldOwner[0] != '\0') {
        static_cast<PortalSession*>(data)->end("the portal went away");
    }
}

void PortalSession::settle() {
    std::chrono::steady_clock::time_point started;
    {
        std::lock_guard lock(mutex_);
        started = startedAt_;
    }
    // With 500 ms, a call 200 ms after the start sleeps 300 ms, and one after 2 seconds returns at
    // once. startedAt_ is real time, not options_.clock, because the sleep is real.
    std::this_thread::sleep_until(started + options_.settle);
}

// Sends one event and blocks until it is answered or kCallTimeoutMs has passed. It leaves the
// state alone and only fills `why` on failure; the callers pass that to end().
bool PortalSession::notify(const std::string& session, std::uint32_t keysym, bool pressed, std::string& why) {
    GError* error = nullptr;
    GVariant* parameters = g_variant_new("(o@a{sv}iu)", session.c_str(), options({}),
                                         static_cast<gint32>(keysym), pressed ? 1u : 0u);
    Variant reply(g_dbus_connection_call_sync(
        connection_, kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym", parameters, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error));
    Error callError(error);
    if (!reply) {
        why = std::string("the portal went away (") + (error ? error->message : "no answer") + ")";
        return false;
    }
    return true;
}

bool PortalSession::sendKey(std::uint32_t keysym, bool pressed) {
    std::string session;
    {
        std::lock_guard lock(mutex_);
        if (consent_ != PortalConsent::Given) {
            return false;
        }
        // Copied so that the D-Bus call runs without the lock and consent() is not held up by it.
        session = session_;
    }
    std::string why;
    if (!notify(session, keysym, pressed, why)) {
        end(why);
        return false;
    }
    return true;
}

} // namespace kodeon
