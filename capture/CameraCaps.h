#pragma once
// What the capture graph asks a camera for. For a size W x H, in order of preference: W x H at 30 frames per
// second raw, then as JPEG (most webcams give their large sizes only as JPEG, which the graph decodes), then
// at 15 frames per second or more raw, then as JPEG, then at any rate raw, then as JPEG, then anything the
// camera gives (fitted into the frame as any other size is). "max" asks for the largest size the camera
// offers at 15 frames per second or more (raw or JPEG), read from the caps it offers.
//
// The graph asks the opened camera what it offers and requests the first entry of the list it can give,
// so the choice does not depend on the order in which the camera lists its formats; a camera that cannot
// say is given the whole list, whose order its negotiation then follows.
//
// Stateless; any thread.

#include "settings/CameraSize.h"

#include <optional>
#include <string>
#include <utility>

typedef struct _GstCaps GstCaps;

namespace kodeon {

class CameraCaps {
public:
    // The request for a size, as caps in GStreamer's text form.
    static std::string request(int width, int height);

    // The largest size among the offered raw and JPEG caps at CameraSize::kLeastRate frames per second or
    // more (a structure without a rate counts as any rate), by pixels, then width; a range of sizes counts
    // as its largest within the frame size limit (8192 x 4320, 4320 x 8192 upright), and fixed sizes
    // beyond it do not count. Nothing for ANY or empty caps, or when no size qualifies.
    static std::optional<std::pair<int, int>> largest(const GstCaps* offered);

    // The request for a camera size: the first entry of its list that `offered` can give (for "max" the
    // list of the largest size offered, 640 x 480 when nothing qualifies); the whole list when `offered`
    // is null, ANY or gives none of them.
    static std::string request(const CameraSize& size, const GstCaps* offered);
};

} // namespace kodeon
