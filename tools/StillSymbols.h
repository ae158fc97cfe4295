#pragma once
// The symbols of one still image in the picture's own pixels, for kodeon-scan --all: the second chance's
// readings of the frame the picture was fitted into and, for a picture larger than the frame, of the
// picture itself at its own resolution, each symbol once, nearest the picture's centre first. A small value
// type; not thread-safe.

#include "decode/DecodedText.h"
#include "secondchance/SymbolReading.h"

#include <vector>

namespace kodeon {

class StillSymbols {
public:
    // width x height: the picture's own size as its file declares it.
    StillSymbols(int width, int height) : width_(width), height_(height) {}

    // Readings of the frame (corners in frame pixels, top-down) that a fittedWidth x fittedHeight picture
    // was fitted into (a JPEG may have been decoded scaled down): moved into the picture's pixels.
    void addFrame(const std::vector<SymbolReading>& readings, int fittedWidth, int fittedHeight);
    // Readings of the picture as a planeWidth x planeHeight grey plane (the picture, perhaps halved):
    // scaled to the picture's pixels; one that overlaps a symbol already held is that symbol and is left
    // out.
    void addPicture(const std::vector<SymbolReading>& readings, int planeWidth, int planeHeight);

    // Every symbol held, nearest the picture's centre first.
    std::vector<SymbolReading> ordered() const;

    // Every symbol with `first` (the still's one result, as without --all) among them: the nearest reading
    // of the same text is that symbol (with first's reader and segments), all in order of their distance
    // from the picture's centre; where no reading has its text (the engine's path alone read it, its place
    // unknown) it leads, with version 0 and no level. Nothing for an empty first (no result: no symbol is
    // reported).
    std::vector<SymbolReading> withFirst(const DecodedText& first) const;

private:
    void add(SymbolReading reading, double scaleX, double scaleY, double left, double top);

    int width_;
    int height_;
    std::vector<SymbolReading> symbols_;
};

} // namespace kodeon
