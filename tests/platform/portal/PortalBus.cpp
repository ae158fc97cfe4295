/*
 * Runs a private dbus-daemon out of a temporary folder, and beside it, when asked, a Python
 * process that plays the desktop's side of the portal. The constructor builds this up in order
 * (folder and configuration, daemon, client connection, back end) and stores the address only once
 * everything stands, so a test checks that address before calling anything else. The other methods
 * are blocking D-Bus calls over that one connection, either to the bus itself or to the back end's
 * control object. The destructor needs the connection as well, to learn which processes the bus
 * started, before it takes the rest down.
 */
#include "tests/platform/portal/PortalBus.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace kodeon::test {
namespace {

using namespace std::chrono_literals;

// Written both as UseIn in the portal file and as XDG_CURRENT_DESKTOP; the two must match for the
// portal to pick this back end.
constexpr const char* kDesktop = "KodeonTest";
// Forms the end of the back end's bus name and is handed to the Python script; calls() and
// control() spell the full name out, so a change here has to be made there too.
constexpr const char* kBackendName = "kodeontest";

// The socket gets a fresh name under /tmp, so the address is known only from what the daemon
// prints.
constexpr const char* kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Returns null on an error, after 2 seconds without a reply, or when the reply is not of
// `replyType`; otherwise the caller owns the reply and must unref it. A floating `parameters` is
// consumed by the call.
GVariant* callBus(GDBusConnection* c, const char* method, GVariant* parameters, const char* replyType) {
    return g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(replyType),
                                       G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
}

} // namespace

std::vector<std::string> PortalBus::tiedToTest(std::vector<std::string> argv) {
    // {"foot", "--"} becomes {setpriv, "--pdeathsig", "TERM", "foot", "--"}: setpriv sets the
    // parent-death signal and then executes the rest in the same process, so the child's pid is
    // the program's own.
    argv.insert(argv.begin(), {KODEON_SETPRIV, "--pdeathsig", "TERM"});
    return argv;
}

PortalBus::PortalBus(Backend backend) {
    const bool withBackend = backend != Backend::None;
    // mkdtemp overwrites the X's in place, hence a writable array and not a string literal.
    char pattern[] = "/tmp/kodeon-portal-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    directory_ = pattern;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(directory_ + "/bus.conf") << kBusConfig;
    std::filesystem::create_directory(directory_ + "/portals");
    if (withBackend) {
        std::ofstream(directory_ + "/portals/" + kBackendName + ".portal")
            << "[portal]\nDBusName=org.freedesktop.impl.portal.desktop." << kBackendName
            << "\nInterfaces=org.freedesktop.impl.portal.RemoteDesktop;org.freedesktop.impl.portal."
               "Screenshot;"
            << "org.freedesktop.impl.portal.Access\nUseIn=" << kDesktop << "\n";
    }
    // The bus hands its environment to the services it starts: the portal finds the portal file and
    // takes the desktop for ours.
    setenv("XDG_DESKTOP_PORTAL_DIR", (directory_ + "/portals").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", kDesktop, 1);
    daemon_ = std::make_unique<ChildProcess>(tiedToTest(
        {KODEON_DBUS_DAEMON, "--config-file=" + directory_ + "/bus.conf", "--nofork", "--print-address=1"}));
    const std::optional<std::string> address = daemon_->readLine(10s);
    if (!address || address->empty()) {
        return;
    }
    // The message bus flag makes GDBus register with the daemon (Hello), without which the bus
    // would not route its calls.
    connection_ = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) {
        return;
    }
    if (withBackend) {
        // Set only around the start of the back end, which inherits it; the test process itself is
        // left without a session bus address.
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        std::vector<std::string> argv{KODEON_PYTHON3, KODEON_PORTAL_BACKEND, kBackendName};
        if (backend == Backend::Mutter) {
            argv.emplace_back("--mutter");
        }
        backend_ = std::make_unique<ChildProcess>(tiedToTest(argv));
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Silence for 10 seconds or any other line leaves address_ empty, though the connection is
        // already open and the destructor still cleans up through it.
        if (backend_->readLine(10s) != std::optional<std::string>("ready")) {
            return;
        }
    }
    address_ = *address;
}

PortalBus::~PortalBus() {
    if (connection_ != nullptr) {
        // The services the bus started (the portal and its helpers) are not our children: end them by the
        // process ids the bus knows, and wait until they are gone.
        std::vector<pid_t> started;
        if (GVariant* names = callBus(connection_, "ListNames", nullptr, "(as)")) {
            GVariantIter* iter = nullptr;
            const char* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            while (g_variant_iter_next(iter, "&s", &name)) {
                // Each connection has exactly one unique name, such as ":1.4"; skipping the
                // well-known names avoids asking about the same connection twice.
                if (name[0] != ':') {
                    continue;
                }
                // A connection that has gone since ListNames gives null here and is passed over.
                if (GVariant* pid = callBus(connection_, "GetConnectionUnixProcessID",
                                            g_variant_new("(s)", name), "(u)")) {
                    guint32 value = 0;
                    g_variant_get(pid, "(u)", &value);
                    g_variant_unref(pid);
                    const auto p = static_cast<pid_t>(value);
                    // The test's own connection is on this list too and must not be signalled; the
                    // back end is a child and ends with backend_.reset().
                    if (p != getpid() && (!backend_ || p != backend_->pid())) {
                        started.push_back(p);
                    }
                }
            }
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
        for (pid_t p : started) {
            kill(p, SIGTERM);
        }
        // One deadline for all processes together: 5 seconds in total, after which the teardown
        // goes on regardless.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (pid_t p : started) {
            // Signal 0 delivers nothing and only tells whether the process still exists.
            while (kill(p, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
            }
        }
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // The daemon goes after its client, and the folder with its configuration last.
    backend_.reset();
    daemon_.reset();
    if (!directory_.empty()) {
        std::filesystem::remove_all(directory_);
    }
}

// Needs an open connection. An empty list can mean that nothing was recorded or that the call
// failed.
std::vector<std::string> PortalBus::calls() {
    std::vector<std::string> result;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, "org.freedesktop.impl.portal.desktop.kodeontest",
                                    "/org/kodeon/test", "org.kodeon.test.Backend", "Calls", nullptr,
                                    G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) {
        return result;
    }
    GVariantIter* iter = nullptr;
    const char* call = nullptr;
    g_variant_get(reply, "(as)", &iter);
    // "&s" lends a pointer into the reply, so each string is copied before the reply is released.
    while (g_variant_iter_next(iter, "&s", &call)) {
        result.emplace_back(call);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return result;
}

std::vector<std::string> PortalBus::keys() {
    std::vector<std::string> result;
    for (const std::string& call : calls()) {
        if (call.starts_with("Keysym ")) {
            // Cuts off the 7 characters of "Keysym ": "Keysym 72 1" becomes "72 1".
            result.push_back(call.substr(7));
        }
    }
    return result;
}

// Blocks until the back end replies, for at most 5 seconds, and drops any error, so a failed
// setting shows only in the test's later expectations. `parameters` is null for a method without
// arguments.
void PortalBus::control(const char* method, GVariant* parameters) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, "org.freedesktop.impl.portal.desktop.kodeontest",
                                    "/org/kodeon/test", "org.kodeon.test.Backend", method, parameters,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
}

// The portal tests use code 1 on "Start" for a refused consent and 0 for a given one.
void PortalBus::setAnswer(const std::string& call, std::uint32_t code) {
    control("SetAnswer", g_variant_new("(su)", call.c_str(), code));
}

void PortalBus::killPortalAfterKeys(std::uint32_t presses) {
    control("KillPortalAfterKeys", g_variant_new("(u)", presses));
}

void PortalBus::closeSessions() {
    control("CloseSessions", nullptr);
}

void PortalBus::setScreen(int width, int height, const std::vector<unsigned char>& grey) {
    // Copies the pixels, so `grey` need not outlive the call; the size is not checked against
    // width and height here. The "@ay" below places this finished array in the tuple.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, grey.data(), grey.size(), 1);
    control("SetScreen",
            g_variant_new("(uu@ay)", static_cast<guint32>(width), static_cast<guint32>(height), bytes));
}

void PortalBus::setScreenshotFile(const std::string& kind) {
    control("SetScreenshotFile", g_variant_new("(s)", kind.c_str()));
}

bool PortalBus::waitForName(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        // NameHasOwner only asks and does not start a service for the name; a failed call counts
        // as not owned yet and is retried after the pause.
        if (GVariant* reply =
                callBus(connection_, "NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)")) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
            if (owned) {
                return true;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

} // namespace kodeon::test
