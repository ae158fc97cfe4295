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
// Exit status: 0 delivered, 3 no such window, typing stopped part way, no answer within the time-out, or no
// display, 2 bad arguments.

#include "decode/DecodedText.h"
#include "delivery/WindowDelivery.h"
#include "platform/x11/X11WindowSystem.h"
#include "settings/Vocabulary.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int kDelivered = 0;
constexpr int kBadArguments = 2;
constexpr int kNotDelivered = 3;

int usage() {
    std::cerr << "usage: kodeon-send [--timeout MS] [--file F] [--title] TITLE [TEXT]\n"
                 "       kodeon-send --type [--tab|--enter] [--file F] [--title TITLE] [TEXT]\n";
    return kBadArguments;
}

} // namespace

int main(int argc, char** argv) {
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

    kodeon::X11WindowSystem windows;
    if (type) {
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
            std::cerr << "kodeon-send: the display cannot be reached; " << left << '\n';
            return kNotDelivered;
        }
        return kNotDelivered;
    }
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
