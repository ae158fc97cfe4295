// kodeon-send: sends a text to another window as Kodeon does.
//
//   kodeon-send [--timeout MS] [--title] TITLE [TEXT]      copy-data message to the window titled TITLE
//   kodeon-send --type [--tab|--enter] [--title TITLE] [TEXT]   types TEXT into the focused window
//
// TEXT is the argument, else the file named by --file F, else standard input, taken as bytes. A message
// carries the bytes followed by three NULs, as every Kodeon result. --type takes the bytes as UTF-8 (as
// ISO 8859-1 when they are not valid UTF-8), types a line feed as a space, and ends with Tab (--tab) or
// Return (--enter); with --title it types into that window (key events addressed to it when it does not
// hold the focus), else into the focused control of the foreground window. Typing stops at once when the
// window loses the keyboard focus (to another top-level window) or closes; the rest is not typed.
// On a Wayland desktop --type takes the program's paths: X11 while an XWayland window has the focus, else
// the compositor's virtual keyboard into the focused native window (--title: a native window the
// compositor lists, activated first); where nothing types into native windows, the text goes to the
// X CLIPBOARD selection (served by a child process until another program takes it), and when that cannot
// be reached either, to standard output (exit 3).
// Exit status: 0 delivered, 3 no such window, typing stopped part way, no answer within the time-out, or no
// display, 2 bad arguments.

#include "decode/DecodedText.h"
#include "delivery/WindowDelivery.h"
#include "platform/desktop/DesktopWindowSystem.h"
#if KODEON_HAVE_PORTAL
#include "platform/portal/PortalKeyboard.h"
#endif
#include "platform/x11/X11SelectionOwner.h"
#include "platform/x11/X11WindowSystem.h"
#include "settings/Vocabulary.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kDelivered = 0;
constexpr int kBadArguments = 2;
constexpr int kNotDelivered = 3;

int usage() {
    std::cerr << "usage: kodeon-send [--timeout MS] [--file F] [--title] TITLE [TEXT]\n"
                 "       kodeon-send --type [--tab|--enter] [--file F] [--title TITLE] [TEXT]\n";
    return kBadArguments;
}

std::string utf8(std::u32string_view characters) {
    std::string out;
    for (char32_t c : characters) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The text on the X CLIPBOARD selection, served by a child process of this program (started in a session
// of its own, so that it outlives this one); true once the child owns the selection.
bool copyToClipboard(const std::string& text) {
    int in[2], out[2];
    if (pipe(in) != 0) {
        return false;
    }
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char self[] = "/proc/self/exe";
    char option[] = "--serve-clipboard";
    char* argv[] = {self, option, nullptr};
    pid_t child = -1;
    const bool started = posix_spawn(&child, self, &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    bool owned = false;
    if (started) {
        signal(SIGPIPE, SIG_IGN);
        const char* at = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = write(in[1], at, left);
            if (n <= 0) {
                break;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        close(in[1]);
        in[1] = -1;
        pollfd fd{out[0], POLLIN, 0};
        char answer[6] = {};
        owned =
            poll(&fd, 1, 5000) > 0 && read(out[0], answer, 5) == 5 && std::string_view(answer, 5) == "owned";
    }
    if (in[1] >= 0) {
        close(in[1]);
    }
    close(out[0]);
    return owned;
}

// The child of copyToClipboard: the text from standard input, "owned" on standard output once the
// selection is its, then serves it until another program takes it.
int serveClipboard() {
    std::ostringstream all;
    all << std::cin.rdbuf();
    const bool served = kodeon::X11SelectionOwner::serve(all.str(), {}, [] {
        std::cout << "owned" << std::flush;
        std::fclose(stdout);
    });
    return served ? kDelivered : kNotDelivered;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--serve-clipboard") {
        return serveClipboard();
    }
    bool type = false;
    int dataMode = kodeon::CONF_DATAMODE_DEF;
    std::string title, file, text;
    bool haveTitle = false, haveText = false, haveFile = false;
    long timeoutMs = kodeon::WindowDelivery::kMessageTimeout.count();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--type") {
            type = true;
        } else if (arg == "--tab") {
            dataMode = kodeon::CONF_DATAMODE_TAB;
        } else if (arg == "--enter") {
            dataMode = kodeon::CONF_DATAMODE_ENTER;
        } else if (arg == "--title" && i + 1 < argc && !haveTitle) {
            title = argv[++i];
            haveTitle = true;
        } else if (arg == "--file" && i + 1 < argc && !haveFile) {
            file = argv[++i];
            haveFile = true;
        } else if (arg == "--timeout" && i + 1 < argc) {
            try {
                std::size_t used = 0;
                const std::string v = argv[++i];
                timeoutMs = std::stol(v, &used);
                if (used != v.size() || timeoutMs < 0) {
                    return usage();
                }
            } catch (...) {
                return usage();
            }
        } else if (arg == "--help") {
            usage();
            return kDelivered;
        } else if (arg == "--" && i + 1 < argc && !haveText) {
            text = argv[++i];
            haveText = true;
        } else if (arg.starts_with("--")) {
            return usage();
        } else if (!haveTitle && !type) {
            title = arg;
            haveTitle = true;
        } else if (!haveText) {
            text = arg;
            haveText = true;
        } else {
            return usage();
        }
    }
    if ((!type && !haveTitle) || (haveText && haveFile) || (!type && dataMode != kodeon::CONF_DATAMODE_DEF)) {
        return usage();
    }
    if (haveFile) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "kodeon-send: cannot read " << file << '\n';
            return kBadArguments;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (!haveText) {
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
    }
    if (text.size() + kodeon::DecodedText::kTrailingNuls > kodeon::WindowSystem::kMaxCopyDataBytes) {
        std::cerr << "kodeon-send: the text is larger than a message may be (64 KiB with its three NULs)\n";
        return kBadArguments;
    }

    if (type) {
        bool unplaced = false; // nothing typed and no clipboard: the text goes to standard output
        const auto clipboard = [&unplaced](std::u32string_view characters) {
            if (copyToClipboard(utf8(characters))) {
                return true;
            }
            std::cout << utf8(characters) << std::flush;
            unplaced = true;
            return false;
        };
        std::unique_ptr<kodeon::NativeTyper> portal;
#if KODEON_HAVE_PORTAL
        if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
            portal = kodeon::PortalKeyboard::connect();
        }
#endif
        const auto desktop = kodeon::DesktopWindowSystem::forSession(std::move(portal), clipboard, std::cerr);
        desktop->prepareNativeTyping(); // a command-line send is a manual send
        kodeon::WindowSystem& windows = *desktop;
        const kodeon::WindowId window =
            haveTitle ? windows.findTopLevelWindow(title) : windows.foregroundWindow();
        const kodeon::KeyTarget target = windows.focusedControl(window);
        if (!target) {
            std::cerr << "kodeon-send: no window to type into\n";
            return kNotDelivered;
        }
        const auto characters =
            kodeon::WindowDelivery::keyCharacters(kodeon::DecodedText::fromBytes(text), dataMode);
        const kodeon::TypeResult result = windows.typeCharacters(target, characters);
        const std::string left = std::to_string(characters.size() - result.typed) + " of " +
                                 std::to_string(characters.size()) + " characters were not typed";
        switch (result.outcome) {
        case kodeon::TypeOutcome::Typed:
            return kDelivered;
        case kodeon::TypeOutcome::TargetLost:
            std::cerr << "kodeon-send: typing stopped: the window lost the keyboard focus or closed; " << left
                      << '\n';
            return kNotDelivered;
        case kodeon::TypeOutcome::NoWindow:
            std::cerr << "kodeon-send: the window has gone; " << left << '\n';
            return kNotDelivered;
        case kodeon::TypeOutcome::NoDisplay:
            if (unplaced) {
                std::cerr << "kodeon-send: nothing typed and no clipboard: the text is on standard output\n";
            } else {
                std::cerr << "kodeon-send: the display cannot be reached; " << left << '\n';
            }
            return kNotDelivered;
        }
        return kNotDelivered;
    }
    kodeon::X11WindowSystem windows;
    const kodeon::WindowId window = windows.findTopLevelWindow(title);
    if (window == kodeon::kNoWindow) {
        std::cerr << "kodeon-send: no window is titled \"" << title << "\"\n";
        return kNotDelivered;
    }
    const std::string bytes = kodeon::DecodedText::fromBytes(text).withTrailingNuls();
    switch (windows.sendCopyData(window, bytes, std::chrono::milliseconds(timeoutMs))) {
    case kodeon::SendResult::Delivered:
        return kDelivered;
    case kodeon::SendResult::TimedOut:
        std::cerr << "kodeon-send: the window did not answer within " << timeoutMs << " ms\n";
        return kNotDelivered;
    case kodeon::SendResult::Refused:
        std::cerr << "kodeon-send: the window refused the message\n";
        return kNotDelivered;
    default:
        std::cerr << "kodeon-send: the window has gone\n";
        return kNotDelivered;
    }
}
