#pragma once
// Test helper: a private session bus (dbus-daemon) on which the distribution's portal is started on demand
// (bus activation from the system's service files) and finds the tests' desktop back end
// (remote_desktop_backend.py: RemoteDesktop and Screenshot) through a portal file of its own. The test steers
// and reads the back end through its control interface. Everything started on the bus is ended with the
// object.

#include "tests/platform/x11/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace kodeon::test {

class PortalBus {
public:
    enum class Backend {
        None,      // the portal has no RemoteDesktop back end
        Recording, // the back end records the calls and answers as the test says
        Mutter,    // it also passes sessions and keys on to mutter on the same bus
    };
    explicit PortalBus(Backend backend = Backend::Recording);
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // `argv` run so that the process ends when the test process does, even when the test crashes: nothing
    // then stays behind holding the test's output open.
    static std::vector<std::string> tiedToTest(std::vector<std::string> argv);

    // Empty when the bus or the back end did not start.
    const std::string& address() const { return address_; }

    // The back end's record: "CreateSession", "SelectDevices types=1", "Start", "Keysym 72 1",
    // "SessionClose", "KilledPortal".
    std::vector<std::string> calls();
    // The keysym events only, as "keysym state".
    std::vector<std::string> keys();
    void setAnswer(const std::string& call, std::uint32_t code);
    void killPortalAfterKeys(std::uint32_t presses);
    void closeSessions();
    // The screen the Screenshot back end shows (8-bit grey, row by row), and the kind of file it answers
    // with ("png", "fifo", "directory", "symlink", "large", "text", "http", "remote").
    void setScreen(int width, int height, const std::vector<unsigned char>& grey);
    void setScreenshotFile(const std::string& kind);
    // Whether `name` has an owner on the bus within 20 seconds.
    bool waitForName(const std::string& name);

private:
    void control(const char* method, GVariant* parameters);

    std::string directory_;
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<ChildProcess> backend_;
    std::string address_;
    GDBusConnection* connection_ = nullptr;
};

} // namespace kodeon::test
