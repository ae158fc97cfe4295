#pragma once
// The largest frames the capture graph takes: 8192 x 4320 (the largest 8K format) lying, or 4320 x 8192
// upright, at most 35,389,440 pixels. Every camera, capture card and phone video up to 8K fits; what lies
// beyond is refused in the caps negotiation, before the source allocates a single frame (a source asked
// for 16384 x 16384 would otherwise fill the graph with frames of 1 GB).
//
// The limit sits on the first pad of the graph's fixed tail: its caps queries answer only sizes within it,
// so a source that can give a smaller size settles on one, and a source that cannot fails to negotiate.
// Stateless; the probe runs on whichever thread queries the pad.

#include <functional>
#include <string>

typedef struct _GstCaps GstCaps;
typedef struct _GstPad GstPad;

namespace kodeon {

class FrameSizeLimit {
public:
    static constexpr int kLongSide = 8192;
    static constexpr int kShortSide = 4320;
    static constexpr long long kMaxPixels = static_cast<long long>(kLongSide) * kShortSide;

    // Whether a frame of this size is taken.
    static bool within(int width, int height);

    // The caps with their sizes cut to the limit (a new reference; empty when no size is left). ANY caps
    // come back as they are.
    static GstCaps* cut(const GstCaps* caps);

    // Puts the limit on the pad. After each caps query through it, `refused` (any thread) receives one
    // line naming the size when the query found only sizes beyond the limit, else an empty text.
    static void install(GstPad* pad, std::function<void(const std::string&)> refused);

    // The line for caps whose every size is beyond the limit.
    static std::string refusal(const GstCaps* offered);
};

} // namespace kodeon
