#pragma once
// The accepted texts that the camera is still showing, so that a code held in view is delivered once and
// not again and again while it stays there.
//
// Each entry is an accepted text with where it was last read: the number of the delivered frame and of
// the scanned frame that last decoded it. A text is in view while its last reading lies within the last
// span frames (span = max(delay, kMinSpanFrames) delivered frames) or within the last kSpanScans scanned
// frames, whichever reaches further back: reading it at delivered frame n and scanned frame s after
// reading it at (p, q) finds it in view when n - p <= span or s - q <= kSpanScans. So one blurred frame
// never ends a presentation, at any scan speed, and a text leaves the view once span delivered frames and
// two scanned frames in a row have passed without it.
//
// At most kCapacity texts of at most kMaxTextBytes bytes are tracked (about 57 KB at most); a longer text
// is never tracked. When every entry is in use, a new text takes the entry of a text that has left the
// view, else that of the text read longest ago.
//
// A plain value type, used by the frame callback on the streaming thread alone.

#include "decode/DecodedText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kodeon {

class TextsInView {
public:
    static constexpr std::size_t kCapacity = 8;
    // The most bytes a symbol holds (a version 40 symbol of digits at level L).
    static constexpr std::size_t kMaxTextBytes = 7089;
    static constexpr std::int64_t kMinSpanFrames = 15;
    static constexpr std::int64_t kSpanScans = 2;

    // Where a frame stands: numbers of delivered and of scanned frames since the callback started.
    struct Position {
        std::int64_t frame = 0;
        std::int64_t scan = 0;
    };

    // The span in delivered frames for a delay (an unreadable delay of -1 counts as 0).
    static constexpr std::int64_t spanFrames(int delay) {
        return delay > kMinSpanFrames ? delay : kMinSpanFrames;
    }

    // Whether `text` is tracked and still in view at `now`; when it is, it counts as read at `now`. No
    // allocation.
    bool readAgain(const DecodedText& text, Position now, int delay);

    // Tracks `text` as read at `now` (an accepted text). Never throws: when its copy cannot be made (out of
    // memory) the text is not tracked and is therefore not held back as a repeat.
    void add(const DecodedText& text, Position now, int delay) noexcept;

    // The number of texts in view at `now`.
    std::size_t countInView(Position now, int delay) const;

private:
    struct Entry {
        bool used = false;
        int reportedLength = 0;
        std::string bytes;
        Position seen;
    };

    static bool inView(const Entry& entry, Position now, int delay);
    Entry* find(const DecodedText& text);
    Entry& slotFor(Position now, int delay);

    std::array<Entry, kCapacity> entries;
};

} // namespace kodeon
