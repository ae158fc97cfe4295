#pragma once
// What kodeon-scan needs from the engine: one camera frame (640 x 480, BGR, bottom-up, 921,600 bytes)
// in, the accepted decoded text out. EngineFrameScanner is the implementation on the engine; tests use
// their own.

#include "decode/DecodedText.h"
#include "scan/DecodeStage.h"
#include "secondchance/BitImage.h"
#include "secondchance/SymbolReading.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace kodeon {

// The throttle parameters of the frame callback: scan every speed-th frame; pause and block repeats
// for delay frames after an accepted result. A value of -1 (unreadable in the settings file) acts as
// speed 1 or delay 0.
struct Throttle {
    int speed = 1;
    int delay = 0;
};

class FrameScanner {
public:
    // The decoded bytes exactly as decoded.
    using Bytes = std::vector<unsigned char>;

    virtual ~FrameScanner() = default;

    // Scan speed and delay from the settings file.
    virtual Throttle savedThrottle() = 0;

    // A still picture: the whole frame path (grey, threshold, binarization, decode driver, result
    // handling) without throttle and without repeat test. The accepted text, or nothing.
    virtual std::optional<Bytes> scanStill(const unsigned char* frame, std::size_t length) = 0;
    // Where the decoding of the last still stopped (Decoded when it gave a text); None when unknown.
    virtual DecodeStage lastStillStage() const { return DecodeStage::None; }
    // The whole decoded-text value (segment map, the symbol's own data bytes) of the text the last
    // scanStill or feedClipFrame returned; nothing when the scanner keeps no such value (its bytes then
    // count as one 8-bit segment).
    virtual std::optional<DecodedText> lastAccepted() const { return std::nullopt; }

    // Whether a still the frame did not read is read once more at its own resolution (scanPicture): with
    // the second chance on.
    virtual bool readsPictures() { return false; }
    // A still's own picture, grey and top-down, of any size: the second chance's reading of it with the
    // still's result rule (a text of one space is ignored). The text, or nothing. lastStillStage() and
    // lastAccepted() then describe this reading when it gave a text.
    virtual std::optional<Bytes> scanPicture(const BitImage& /*grey*/) { return std::nullopt; }

    // Every symbol the second chance reads in a still's frame (corners in the frame's pixels, top-down) or
    // in its own picture (grey, top-down, corners in its pixels), each once, nearest the centre first;
    // nothing with the second chance off.
    virtual std::vector<SymbolReading> scanStillSymbols(const unsigned char* /*frame*/,
                                                        std::size_t /*length*/) {
        return {};
    }
    virtual std::vector<SymbolReading> scanPictureSymbols(const BitImage& /*grey*/) { return {}; }

    // Starts a clip: the frame callback's counters and last accepted text as at start-up, and this
    // throttle for the frames that follow.
    virtual void beginClip(Throttle throttle) = 0;

    // One frame of the clip through the frame callback (throttle, frame path, repeat test). The text
    // accepted on this frame, or nothing (not scanned, nothing found, ignored or a repeat).
    virtual std::optional<Bytes> feedClipFrame(const unsigned char* frame, std::size_t length) = 0;

    // Whether frames the engine's own path does not read get the second chance; unset: the settings
    // file's SecondChance key (absent means on). Call it before the first scan.
    virtual void setSecondChance(std::optional<bool> /*on*/) {}

    // The decoded bytes of an engine result, whole: its reported length less the three NULs that follow
    // them (empty for a reported length of 3 or less).
    static Bytes decodedBytes(const DecodedText& text);
};

} // namespace kodeon
