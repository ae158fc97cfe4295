// End to end on GNOME's compositor: mutter (headless, with XWayland) on the private bus, the portal's
// back end passing the session and its keys on to mutter, and a native Wayland terminal (foot) whose shell
// writes what it receives to a file. Each text either arrives whole or is not typed at all (the caller
// puts it on the clipboard then): never a text with the characters mutter's keyboard map lacks dropped.
#include "platform/portal/PortalKeyboard.h"
#include "tests/platform/portal/PortalBus.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

namespace kodeon {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::PortalBus;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The X display and authority file of the XWayland that `compositor` started (its child process).
bool findXwayland(pid_t compositor, std::string& display, std::string& authority) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        std::string line;
        bool xwayland = false;
        bool child = false;
        while (std::getline(status, line)) {
            xwayland = xwayland || line == "Name:\tXwayland";
            child = child || line == "PPid:\t" + std::to_string(compositor);
        }
        if (!xwayland || !child) {
            continue;
        }
        std::ifstream cmdline(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::string arg; std::getline(cmdline, arg, '\0');) {
            args.push_back(arg);
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].starts_with(':')) {
                display = args[i];
            } else if (args[i] == "-auth" && i + 1 < args.size()) {
                authority = args[i + 1];
            }
        }
        return !display.empty();
    }
    return false;
}

class MutterTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty());
        char pattern[] = "/tmp/kodeon-mutter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime = pattern;
        out = runtime + "/received";
        // mutter and foot see only the private bus and their own runtime folder.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        mutter = std::make_unique<ChildProcess>(PortalBus::tiedToTest(
            {KODEON_MUTTER, "--headless", "--wayland", "--virtual-monitor", "1280x800"}));
        ASSERT_TRUE(bus.waitForName("org.gnome.Mutter.RemoteDesktop"));
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(runtime + "/wayland-0"); }));
        setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        terminal = std::make_unique<ChildProcess>(PortalBus::tiedToTest(
            {KODEON_FOOT, "--", "/bin/sh", "-c", "stty -echo; : > " + out + "; exec cat >> " + out}));
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }));
        ASSERT_TRUE(waitFor([&] { return findXwayland(mutter->pid(), display, authority); }));
        setenv("XAUTHORITY", authority.c_str(), 1);
        // The terminal's window takes the focus once mapped; no event of the compositor says when.
        std::this_thread::sleep_for(1s);
    }
    void TearDown() override {
        terminal.reset();
        mutter.reset();
        unsetenv("XAUTHORITY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
        if (!runtime.empty()) {
            std::filesystem::remove_all(runtime);
        }
    }

    static bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    PortalBus bus{PortalBus::Backend::Mutter};
    std::string runtime;
    std::string out;
    std::string display;
    std::string authority;
    std::unique_ptr<ChildProcess> mutter;
    std::unique_ptr<ChildProcess> terminal;
};

TEST_F(MutterTypingTest, ATextArrivesWholeOrIsNotTyped) {
    PortalOptions options;
    options.busAddress = bus.address();
    options.xDisplay = display;
    std::unique_ptr<PortalKeyboard> keyboard = PortalKeyboard::connect(std::move(options));
    ASSERT_NE(keyboard, nullptr);
    keyboard->prepare();
    ASSERT_EQ(keyboard->session().waitForAnswer(10s), PortalConsent::Given);

    struct Case {
        std::u32string text;
        bool typeable;
    };
    // The first text is the session's first: mutter lost its first key before the session's wake-up.
    const Case cases[] = {
        {U"Hi ok\r", true},
        {U"Hi \u00fc\u6f22 ok\r", false}, // mutter's US map has neither: it would type "Hi  ok"
        {U"tab\there, ~!@#$%^&*()_+{}|:\"<>?\r", true},
    };
    std::string expected;
    for (const Case& c : cases) {
        ASSERT_EQ(keyboard->canType(c.text), c.typeable);
        if (c.typeable) {
            ASSERT_EQ(keyboard->typeCharacters(c.text), (TypeResult{TypeOutcome::Typed, c.text.size()}));
            for (char32_t ch : c.text) {
                expected += ch == U'\r' ? '\n' : static_cast<char>(ch);
            }
        }
    }
    EXPECT_TRUE(waitFor([&] { return readFile(out) == expected; })) << "received: " << readFile(out);
}

} // namespace
} // namespace kodeon
