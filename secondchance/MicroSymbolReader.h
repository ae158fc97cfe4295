#pragma once
// Micro QR Code symbols (M1 to M4) at any rotation, mirrored too, from the lone finder patterns of a
// black-and-white picture.
//
// A Micro QR symbol has one finder pattern; its timing patterns leave the finder's inner corner along the
// symbol's top row and left column. For each finder candidate (FinderLocator) the stages follow, each from
// what the one before produced:
// - the finder's outline: rays from its centre find the outer edge of its dark ring; the edge points'
//   fourfold symmetry gives the square's turn, a line fitted to each side's points its sides, and the
//   sides' crossings its four outer corners (FinderOutline);
// - for each corner as the symbol's outer corner, the two lines of module centres that leave the finder's
//   far corners along its sides are walked: a timing pattern is the light separator, then one-module runs
//   dark and light, ending dark before the quiet zone. Both lines must count the same 2 to 5 dark modules,
//   which give the symbol's size (11, 13, 15 or 17 modules);
// - a transform through the finder's corners and the timing modules' centres (and, when that does not
//   read, an affine one through the finder's centre and the timing patterns' ends), the module matrix
//   sampled through it (on the grey picture too, when given and the black-and-white one does not read)
//   and read as it stands and mirrored (MicroQrReader, MicroQrDecoder).
// The guards against false reads are the timing patterns of both sides, the format word of the matrix's
// size (exact for M1) and the Reed-Solomon block; a candidate seen by a single scanned row is not tried.
//
// Stateless; every function may run on any thread.

#include "decode/DecodedText.h"
#include "secondchance/BitImage.h"
#include "secondchance/FinderLocator.h"
#include "secondchance/PerspectiveTransform.h"
#include "secondchance/SymbolReading.h"
#include "types/Array2D.h"

#include <array>
#include <optional>
#include <vector>

namespace kodeon {

class MicroSymbolReader {
public:
    // The most candidates tried per picture (those with most hits come first).
    static constexpr int kMaxCandidates = 3;

    // The text of the first Micro QR symbol read from the candidates' finders; the empty text when none
    // reads. grey, when given, is the picture bits came from.
    static DecodedText read(const BitImage& bits, const BitImage* grey,
                            const std::vector<FinderCandidate>& found);
    // The same reading with where the symbol lies: its outer corners in the picture's pixels (top-left at
    // the finder's outer corner, then along the top row, the far corner, down the left column) and its
    // version as the number of M1 to M4 (no level).
    static std::optional<SymbolReading> readSymbol(const BitImage& bits, const BitImage* grey,
                                                   const std::vector<FinderCandidate>& found);

    // The four outer corners of a finder pattern, in order around it (either way round); refined: its
    // sides fitted once more through many edge points (else from the rays' few).
    using FinderOutline = std::array<PointF, 4>;
    static std::optional<FinderOutline> outline(const BitImage& bits, const FinderCandidate& finder,
                                                bool refined = true);
    // Whether, with corner as the symbol's outer corner, the first module of both timing patterns (beside
    // the separator) is dark: the cheap test before the fine outline and the whole walk.
    static bool timingStarts(const BitImage& bits, const FinderOutline& outline, int corner);

    // The symbol's transform and size, with the outline's corner c as the symbol's outer corner (c + 1 along
    // the top row, c - 1 down the left column); nothing when the timing patterns do not agree. grey, when
    // given, is the picture bits came from: where the timing patterns do not read in bits (blur), they are
    // read on it against the grey halfway between the finder's centre and the quiet zone.
    struct Placement {
        PerspectiveTransform transform;
        int dimension = 0;
        // The affine transform through the finder's centre and the timing patterns' ends, tried when the
        // first does not read (the finder's few pixels can make up a perspective that is not there).
        std::optional<PerspectiveTransform> flat;
    };
    static std::optional<Placement> place(const BitImage& bits, const FinderOutline& outline, int corner,
                                          const BitImage* grey = nullptr);

    // The text of a dimension x dimension module matrix (cells[x][y], 1 = dark) read as it stands and,
    // when that fails, mirrored; the empty text when neither reads.
    static DecodedText decodeGrid(const ByteArray2D& grid, int dimension);
};

} // namespace kodeon
