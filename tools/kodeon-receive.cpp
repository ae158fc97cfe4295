// kodeon-receive: a window with the given title that prints every copy-data message it receives.
//
//   kodeon-receive [--json] [--count N] [--no-answer] [--answer-delay MS] TITLE
//
// Default output: the message's bytes without their trailing NULs, then a line feed. --json: one object
// per message: "size" (the announced byte count, NULs included), "bytes_hex", "text" (the bytes for
// people, through the segment map when the sender gave one) and "segments". --count N exits after N
// messages. --no-answer and --answer-delay leave the sender waiting (for testing senders' time-outs).
// Exit status: 0 after --count messages, 1 when the display cannot be reached or goes away, 2 for bad
// arguments.

#include "delivery/TextConverter.h"
#include "platform/x11/X11ReceiveWindow.h"
#include "tools/JsonWriter.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage() {
    std::cerr << "usage: kodeon-receive [--json] [--count N] [--no-answer] [--answer-delay MS] TITLE\n";
    return 2;
}

bool parseCount(const std::string& s, long& out) {
    try {
        std::size_t used = 0;
        out = std::stol(s, &used);
        return used == s.size() && out >= 0;
    } catch (...) {
        return false;
    }
}

std::string jsonLine(const kodeon::X11CopyDataReceiver::Message& m) {
    using kodeon::JsonWriter;
    std::string bytes = m.bytes;
    while (!bytes.empty() && bytes.back() == '\0') {
        bytes.pop_back();
    }
    std::vector<kodeon::TextSegment> segments;
    std::string list = "[";
    for (const kodeon::CopyDataSegment& s : m.segments) {
        segments.push_back({static_cast<kodeon::SegmentMode>(s.mode), s.begin, s.end, s.begin, s.end, s.eci});
        if (list.size() > 1) {
            list += ',';
        }
        list += "{\"mode\":" + std::to_string(s.mode) + ",\"begin\":" + std::to_string(s.begin) +
                ",\"end\":" + std::to_string(s.end) + ",\"eci\":" + std::to_string(s.eci) + "}";
    }
    list += "]";
    const kodeon::DecodedText text(bytes, static_cast<int>(m.bytes.size()), segments, bytes);
    const auto* raw = reinterpret_cast<const unsigned char*>(m.bytes.data());
    std::string line = JsonWriter()
                           .number("size", static_cast<std::int64_t>(m.bytes.size()))
                           .text("bytes_hex", JsonWriter::hex({raw, m.bytes.size()}))
                           .text("text", kodeon::TextConverter::toUtf8(text))
                           .line();
    // The segment list is an array, which the writer has no field for: put it before the closing brace.
    line.insert(line.size() - 2, ",\"segments\":" + list);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    bool json = false;
    bool answer = true;
    long count = -1;
    long delayMs = 0;
    std::string title;
    bool haveTitle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--no-answer") {
            answer = false;
        } else if ((arg == "--count" || arg == "--answer-delay") && i + 1 < argc) {
            long value = 0;
            if (!parseCount(argv[++i], value)) {
                return usage();
            }
            (arg == "--count" ? count : delayMs) = value;
        } else if (arg == "--help") {
            usage();
            return 0;
        } else if (!arg.starts_with("--") && !haveTitle) {
            title = arg;
            haveTitle = true;
        } else {
            return usage();
        }
    }
    if (!haveTitle) {
        return usage();
    }

    long received = 0;
    kodeon::X11ReceiveWindow* self = nullptr;
    kodeon::X11ReceiveWindow window(title, [&](const kodeon::X11CopyDataReceiver::Message& m) {
        // The sender is released first: it never waits for this program's output.
        if (answer) {
            if (delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            }
            self->receiver().answer(m.ticket);
        }
        if (json) {
            std::cout << jsonLine(m);
        } else {
            std::string bytes = m.bytes;
            while (!bytes.empty() && bytes.back() == '\0') {
                bytes.pop_back();
            }
            std::cout << bytes << '\n';
        }
        std::cout.flush();
        ++received;
    });
    self = &window;
    if (!window.ok()) {
        return 1;
    }
    std::cerr << "kodeon-receive: window 0x" << std::hex << window.window() << std::dec << " \"" << title
              << "\" is waiting\n";
    while (count < 0 || received < count) {
        if (!window.processEvents(std::chrono::milliseconds(-1))) {
            return 1;
        }
    }
    return 0;
}
