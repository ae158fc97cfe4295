#pragma once
// The second-chance reader: reads a QR Code symbol of any version (1 to 40) at any rotation, under
// perspective and in uneven light, for the frames the engine's own path does not read.
//
// The frame's grey picture is made black and white by a local threshold (LocalBinarizer); finder
// patterns are searched over the whole picture (FinderLocator) -- where a lone one, or at least two of which
// one is solid, were seen but nothing was read, once more on a binarization with a nearer neighbourhood --;
// for the most plausible triples the stages follow, each from what the one before produced: the finders'
// geometry (FinderGeometry, measured once per triple), the symbol's size (DimensionEstimator, with the
// version information, VersionReader), the timing patterns' test (TimingPatterns), a perspective transform
// refined through the alignment patterns (AlignmentRefiner) and a module matrix (ModuleSampler), which the
// engine's data decoder reads with the tables of every version; a matrix that
// does not decode is read once more mirrored, and then sampled once more on the grey picture (blur). Where
// nothing was read and a cheap probe counts light-on-dark finder patterns (FinderLocator::countLightFinders),
// the picture is read once more light on dark (LocalBinarizer::binarizeInverted, the grey picture's negative
// for the grey samples). The text
// has the engine's byte form (QRdecode with Options::fullSymbol()) and says that this reader produced it.
//
// Holds the counters of the last call and the grey and black-and-white pictures and block statistics of the
// last frame (so that frames after the first allocate nothing and the second binarization reuses the first's
// grey picture and statistics); one object per thread.

#include "decode/DecodedText.h"
#include "secondchance/BitImage.h"
#include "secondchance/LocalBinarizer.h"
#include "types/Array2D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodeon {

class SecondChanceReader {
public:
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;
    static constexpr std::size_t kFrameBytes = std::size_t{kFrameWidth} * kFrameHeight * 3;
    // At most this many transforms are sampled and decoded per picture.
    static constexpr int kMaxAttempts = 8;

    // A camera frame: 640 x 480 pixels of 3 bytes (blue, green, red), bottom-up. A shorter buffer reads
    // nothing.
    DecodedText readFrame(const std::uint8_t* frame, std::size_t length);
    // A grey picture of any size (row-major, top-down).
    DecodedText readGrey(const BitImage& grey);
    // A black-and-white picture (1 = dark).
    DecodedText readBits(const BitImage& bits);

    // The decoded text of a module matrix of 21 to 177 modules per side (cells[x][y], 1 = dark), read as
    // it stands and, when that fails, mirrored; the empty text when neither decodes.
    static DecodedText decodeGrid(const ByteArray2D& grid, int dimension);

    // What the last call did: finder candidates found and transforms tried.
    int lastCandidates() const { return candidates; }
    int lastAttempts() const { return attempts; }
    // Whether the last frame or grey picture was read light on dark too (its probe saw such finders).
    bool lastLightOnDark() const { return lightOnDark; }

private:
    // The grey picture that the binarizer measured last, and once more smoothed when it is noisy.
    DecodedText readMeasured(const BitImage& measured);
    // Both binarizations of the picture the binarizer compares now.
    DecodedText readPicture(const BitImage& measured);
    // Once more with the nearer neighbourhood where the last reading saw finder patterns but read nothing;
    // the light-on-dark binarization when lightOnDark; sampled is the grey picture matrices are sampled on
    // (grey's negative when light on dark).
    DecodedText readNearer(const BitImage& grey, const BitImage& sampled, bool lightOnDark);
    // grey, when given, is the picture bits came from: triples whose timing patterns blur has merged are
    // judged on it, and a matrix that does not decode is sampled once more on it.
    DecodedText readBits(const BitImage& bits, const BitImage* grey);

    LocalBinarizer binarizer;
    BitImage frameGrey;
    BitImage bits;
    BitImage lightGrey; // the negative of the grey picture, for the light-on-dark reading
    int candidates = 0;
    int attempts = 0;
    bool lightOnDark = false;
    std::vector<std::uint8_t> ground; // the binarizer's ground blocks, for the light-on-dark probe
    bool sawSolidFinder = false;      // a candidate that more than one scanned row found
};

} // namespace kodeon
