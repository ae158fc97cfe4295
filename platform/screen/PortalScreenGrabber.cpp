/*
 * Asks the desktop for a screenshot over D-Bus and decodes the file it names into a sink. grab
 * opens a private bus connection, askPortal sends the request and iterates the thread's main
 * context until onResponse or onTimeout sets a flag, localPath turns the URI into a path, and
 * readPicture checks and decodes the file. The Answer on askPortal's stack is shared between
 * callback and waiting loop without a lock, since the callback runs only inside iterations on the
 * same thread. A step that fails puts its reason in error and ends the grab.
 */
#include "platform/screen/PortalScreenGrabber.h"

#include "tools/StillImage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kodeon {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// Shared by the whole process, so that grabs running at once on different threads get different
// tokens and therefore different request paths.
std::atomic<unsigned> tokens{0};

// Takes ownership of error: the text is copied before g_clear_error frees it. A null error is
// allowed and gives the fallback.
std::string takeMessage(GError* error, const char* fallback) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : fallback;
    g_clear_error(&error);
    return message;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The request's answer, filled by the Response signal on the grab's own main context.
struct Answer {
    std::string expected; // the request's object path
    std::string returned; // the path the call returned, when the portal chose another
    bool done = false;
    // askPortal reads 0 as success, 1 as a refusal and any other value as a failure, so the
    // initial 2 can never pass for success.
    std::uint32_t code = 2;
    std::string uri;
};

// The subscription matches every request path, so the choice is made here: answers to other
// requests are dropped, and so is a second one once done is set. The type is checked first because
// g_variant_get needs a tuple that fits its format string.
void onResponse(GDBusConnection*, const char*, const char* path, const char*, const char*,
                GVariant* parameters, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    if (answer->done || (answer->expected != path && answer->returned != path) ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    GVariant* results = nullptr;
    guint32 code = 2;
    // The "@" hands over a reference to the dictionary itself, which has to be released below.
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    const char* uri = nullptr;
    // "&s" lends a pointer into results, so the string must be copied before the unref. A missing
    // entry, or one that is not a string, leaves uri empty, which askPortal reports.
    if (g_variant_lookup(results, "uri", "&s", &uri)) {
        answer->uri = uri;
    }
    g_variant_unref(results);
    answer->code = code;
    answer->done = true;
}

gboolean onTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    // Fires once. askPortal may still destroy the source afterwards, because it holds a reference
    // of its own.
    return G_SOURCE_REMOVE;
}

// The part of a unique bus name that request paths carry: ":1.42" becomes "1_42".
std::string senderElement(GDBusConnection* connection) {
    // Needs a connection that has registered with a message bus, as only that has a unique name;
    // grab sees to it with the MESSAGE_BUS_CONNECTION flag.
    std::string name = g_dbus_connection_get_unique_name(connection);
    if (!name.empty() && name.front() == ':') {
        name.erase(0, 1);
    }
    for (char& ch : name) {
        if (ch == '.') {
            ch = '_';
        }
    }
    return name;
}

// A main context of the calling thread's own for the time of one grab: signals subscribed meanwhile are
// dispatched only while it is iterated here.
class ThreadContext {
public:
    // GDBus delivers a signal to the context that was the thread's default when it was subscribed,
    // so this must be in place before askPortal subscribes.
    ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~ThreadContext() {
        // Whatever is still queued (a late signal) is dispatched into nothing once unsubscribed.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        // GLib wants the pop on the thread that pushed, so the object must end on the thread where
        // it began.
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    GMainContext* get() const { return context_; }

private:
    GMainContext* context_;
};

// Asks the portal for the screen; the picture's URI, or nothing with the reason.
std::optional<std::string> askPortal(GDBusConnection* connection, std::chrono::milliseconds timeout,
                                     std::string& error) {
    // For process 4711's first grab on connection ":1.42" the token is kodeon_screen_4711_1 and
    // the expected path /org/freedesktop/portal/desktop/request/1_42/kodeon_screen_4711_1.
    const std::string token = "kodeon_screen_" + std::to_string(::getpid()) + "_" + std::to_string(++tokens);
    // Passed to onResponse by address, so every return below comes after the unsubscribe.
    Answer answer;
    answer.expected = std::string(kPortalPath) + "/request/" + senderElement(connection) + "/" + token;
    // Subscribed before the call, so that no answer can come first; on any path of the request interface,
    // since a portal older than the handle token picks its own path (the call's reply names it).
    const guint subscription =
        g_dbus_connection_signal_subscribe(connection, kPortal, kRequest, "Response", nullptr, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &answer, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    GError* failure = nullptr;
    // Waits up to 30 seconds, but only for the request's path. The call does not iterate this
    // thread's context, so a Response that arrives meanwhile stays queued for the loop below.
    // Naming the reply type "(o)" turns any other reply into an error.
    GVariant* reply =
        g_dbus_connection_call_sync(connection, kPortal, kPortalPath, "org.freedesktop.portal.Screenshot",
                                    "Screenshot", g_variant_new("(sa{sv})", "", &options),
                                    G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &failure);
    if (reply == nullptr) {
        g_dbus_connection_signal_unsubscribe(connection, subscription);
        error = "the desktop's screenshot portal is not available: " + takeMessage(failure, "no answer");
        return std::nullopt;
    }
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // "&o" only lends the path, so it is copied before the reply is released.
    answer.returned = path;
    g_variant_unref(reply);

    // The clock starts after the call has returned, so the call's own limit comes on top of
    // timeout.
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(timer, onTimeout, &timedOut, nullptr);
    g_source_attach(timer, g_main_context_get_thread_default());
    // Each blocking iteration ends at the latest when the timer fires, since the timer belongs to
    // the same context. If answer and timeout both come in, the answer wins, as done is tested
    // first below.
    while (!answer.done && !timedOut && !g_dbus_connection_is_closed(connection)) {
        g_main_context_iteration(g_main_context_get_thread_default(), TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    if (!answer.done) {
        // Withdrawn, so that the desktop closes a dialog nobody waits for any more.
        g_dbus_connection_call(connection, kPortal, answer.returned.c_str(), kRequest, "Close", nullptr,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr, nullptr);
        // Nobody waits for the reply to Close; the flush gets the message out before grab closes
        // the connection.
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        error = timedOut ? "the screenshot was not answered in time" : "the session bus went away";
        return std::nullopt;
    }
    if (answer.code == 1) {
        error = "the screenshot was refused";
        return std::nullopt;
    }
    if (answer.code != 0) {
        error = "the screenshot portal could not take the screenshot";
        return std::nullopt;
    }
    if (answer.uri.empty()) {
        error = "the screenshot portal gave no picture";
        return std::nullopt;
    }
    return answer.uri;
}

} // namespace

std::optional<std::string> PortalScreenGrabber::localPath(const std::string& uri) {
    if (!g_str_has_prefix(uri.c_str(), "file://")) {
        return std::nullopt;
    }
    gchar* host = nullptr;
    // Null for a malformed URI, which leaves result empty; g_free accepts null, so both strings
    // are freed on every path.
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    std::optional<std::string> result;
    if (path != nullptr && (host == nullptr || std::strcmp(host, "localhost") == 0) && path[0] == '/') {
        result = path;
    }
    g_free(host);
    g_free(path);
    return result;
}

bool PortalScreenGrabber::readPicture(const std::string& path, PictureSink& sink, std::string& error) {
    // The checks below use the open descriptor and not the path, so the file that was checked is
    // the one that is read, even if the name is replaced meanwhile. Without O_NONBLOCK, opening a
    // FIFO would wait for a writer before fstat could turn it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot open the screenshot: ") + std::strerror(errno);
        return false;
    }
    // From here on fclose closes the descriptor too; only when fdopen fails must it be closed by
    // hand.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
    if (!file) {
        ::close(fd);
        error = "cannot open the screenshot";
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the screenshot is not a regular file";
        return false;
    }
    if (info.st_size <= 0) {
        error = "the screenshot is empty";
        return false;
    }
    // The cast relies on the test above having ruled out negative sizes. A file of exactly
    // 268435456 bytes (256 << 20) still passes.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        error = "the screenshot file is too large";
        return false;
    }
    if (!StillImage::read(file.get(), static_cast<std::uint64_t>(info.st_size), sink, error)) {
        error = "the screenshot cannot be read: " + error;
        return false;
    }
    return true;
}

bool PortalScreenGrabber::grab(PictureSink& sink, std::string& error) {
    GError* failure = nullptr;
    // The configured address is duplicated so that g_free fits either branch.
    gchar* address = options_.busAddress.empty()
                         ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure)
                         : g_strdup(options_.busAddress.c_str());
    if (address == nullptr) {
        error = "no session bus: " + takeMessage(failure, "no address");
        return false;
    }
    // Declared before the connection and so destroyed after it: the connection is released first,
    // then the context is drained and popped.
    ThreadContext context;
    // A connection of the grab's own (not GLib's shared one): its signals come to this thread's context.
    std::unique_ptr<GDBusConnection, Unref> connection(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure));
    g_free(address);
    if (!connection) {
        error = "cannot connect to the session bus: " + takeMessage(failure, "no connection");
        return false;
    }
    const std::optional<std::string> uri = askPortal(connection.get(), options_.answerTimeout, error);
    // Reached on success and failure alike. The URI is a copy by now, so the bus is not needed
    // while the file is read.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    if (!uri) {
        return false;
    }
    const std::optional<std::string> path = localPath(*uri);
    if (!path) {
        error = "the screenshot portal named no local file";
        return false;
    }
    return readPicture(*path, sink, error);
}

} // namespace kodeon
