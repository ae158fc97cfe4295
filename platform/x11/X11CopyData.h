#pragma once
// Names and numbers of Kodeon's copy-data message between X11 clients (docs/copy-data.md).

#include <cstdint>
#include <string>

namespace kodeon {

struct X11CopyData {
    // The ClientMessage type of a message, and the type of the property holding its contents.
    static constexpr const char* kMessageAtom = "_KODEON_COPYDATA";
    // The ClientMessage type of the receiver's answer.
    static constexpr const char* kAnswerAtom = "_KODEON_COPYDATA_ANSWER";
    // A sender keeps its message in one of kPropertySlots properties of its own window, chosen by serial.
    static constexpr std::uint32_t kPropertySlots = 8;
    static std::string propertyName(std::uint32_t serial) {
        return "_KODEON_COPYDATA_" + std::to_string(serial % kPropertySlots);
    }
    // The answer's status.
    static constexpr std::uint32_t kAccepted = 1;
    static constexpr std::uint32_t kRefused = 2; // too large or malformed
    static constexpr std::uint32_t kAborted = 3; // copied, but the receiver gave up before handling it
};

} // namespace kodeon
