#pragma once
// Test doubles for what an accepted result reaches: a beeper and a delivery that record every call.

#include "delivery/ResultDelivery.h"
#include "platform/Beeper.h"

#include <memory>
#include <string>
#include <vector>

namespace kodeon::test {

class RecordingBeeper : public Beeper {
public:
    struct Tone {
        int frequencyHz;
        int durationMs;
    };
    std::vector<Tone> tones;

    void beep(int frequencyHz, int durationMs) override { tones.push_back({frequencyHz, durationMs}); }
};

class RecordingDelivery : public ResultDelivery {
public:
    enum class Kind { Keys, Message };
    struct Sent {
        Kind kind;
        std::string text; // all `length` bytes handed over, the three trailing NULs included
        int length;

        // The decoded bytes: the text without its three trailing NULs.
        std::string decoded() const { return text.substr(0, text.size() >= 3 ? text.size() - 3 : 0); }
    };
    std::vector<Sent> sent;

    void sendByKeys(std::unique_ptr<char[]> text, int length) noexcept override {
        record(Kind::Keys, text.get(), length);
    }
    void sendByMessage(std::unique_ptr<char[]> text, int length) noexcept override {
        record(Kind::Message, text.get(), length);
    }

private:
    void record(Kind kind, const char* text, int length) {
        sent.push_back({kind, std::string(text, text + (length > 0 ? length : 0)), length});
    }
};

} // namespace kodeon::test
