#pragma once
// Test doubles for what an accepted result reaches: a beeper and a delivery that record every call.

#include "delivery/ResultDelivery.h"
#include "platform/Beeper.h"

#include <string>
#include <utility>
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
        DecodedText value; // the text as handed over
        std::string text;  // its reported length in bytes: the decoded bytes and the three trailing NULs
        int length;

        // The decoded bytes: the text without its three trailing NULs.
        std::string decoded() const { return value.bytes(); }
    };
    std::vector<Sent> sent;

    void sendByKeys(DecodedText text) noexcept override { record(Kind::Keys, std::move(text)); }
    void sendByMessage(DecodedText text) noexcept override { record(Kind::Message, std::move(text)); }

private:
    void record(Kind kind, DecodedText text) {
        std::string bytes = text.withTrailingNuls();
        const int length = text.reportedLength();
        sent.push_back({kind, std::move(text), std::move(bytes), length});
    }
};

} // namespace kodeon::test
