/*
 * Gathers symbol readings made at different scales into one list in the picture's own pixels and
 * hands it out sorted from the centre outwards. addFrame and addPicture differ only in the scale
 * and offset they work out; both pass each reading through add, which keeps the first of
 * overlapping readings, so the order of the calls decides which one stays. ordered and withFirst
 * work on copies and leave the held list as it was.
 */
#include "tools/StillSymbols.h"

#include "tools/ImageFrame.h"

#include <algorithm>

namespace kodeon {

void StillSymbols::add(SymbolReading reading, double scaleX, double scaleY, double left, double top) {
    for (PointF& p : reading.corners) {
        p = {(p.x - left) * scaleX, (p.y - top) * scaleY};
    }
    // Compared only after the corners have moved, since those already held are in picture pixels.
    const bool held = std::any_of(symbols_.begin(), symbols_.end(),
                                  [&](const SymbolReading& s) { return s.overlaps(reading.corners); });
    if (!held) {
        symbols_.push_back(std::move(reading));
    }
}

void StillSymbols::addFrame(const std::vector<SymbolReading>& readings, int fittedWidth, int fittedHeight) {
    const FitRect fit = ImageFrame::fit(fittedWidth, fittedHeight);
    if (fit.width <= 0 || fit.height <= 0) {
        return;
    }
    // The fitted area's offset comes off before scaling: with width_ 960, fit.width 480 and
    // fit.left 80, frame x 320 becomes (320 - 80) * 2 = 480.
    const double scaleX = static_cast<double>(width_) / fit.width;
    const double scaleY = static_cast<double>(height_) / fit.height;
    for (const SymbolReading& reading : readings) {
        add(reading, scaleX, scaleY, fit.left, fit.top);
    }
}

void StillSymbols::addPicture(const std::vector<SymbolReading>& readings, int planeWidth, int planeHeight) {
    if (planeWidth <= 0 || planeHeight <= 0) {
        return;
    }
    const double scaleX = static_cast<double>(width_) / planeWidth;
    const double scaleY = static_cast<double>(height_) / planeHeight;
    for (const SymbolReading& reading : readings) {
        add(reading, scaleX, scaleY, 0, 0);
    }
}

std::vector<SymbolReading> StillSymbols::ordered() const {
    const PointF middle{width_ / 2.0, height_ / 2.0};
    const auto distance = [&](const SymbolReading& s) {
        const PointF c = s.centre();
        return (c.x - middle.x) * (c.x - middle.x) + (c.y - middle.y) * (c.y - middle.y);
    };
    std::vector<SymbolReading> out = symbols_;
    // Squared distances sort the same as true ones; readings equally far away keep the order they
    // were added in.
    std::stable_sort(out.begin(), out.end(), [&](const SymbolReading& a, const SymbolReading& b) {
        return distance(a) < distance(b);
    });
    return out;
}

std::vector<SymbolReading> StillSymbols::withFirst(const DecodedText& first) const {
    if (first.isIgnored()) {
        return {};
    }
    std::vector<SymbolReading> out = ordered();
    // The list is already sorted, so the first match is the nearest one. Only its text is replaced
    // below; its corners stay.
    const auto same =
        std::find_if(out.begin(), out.end(), [&](const SymbolReading& s) { return s.text.sameText(first); });
    if (same != out.end()) {
        same->text = first;
    } else {
        SymbolReading alone;
        alone.text = first;
        out.insert(out.begin(), std::move(alone));
    }
    return out;
}

} // namespace kodeon
