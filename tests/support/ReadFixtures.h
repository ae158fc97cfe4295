#pragma once
// Camera frames of clean symbols for the reading sweep: every version 1 to 9 at every level, module size
// and quarter turn, centred over the threshold band, as rendered pictures or with camera-like noise and a
// colour cast. Also the cases that once failed to read.

#include "tests/support/SymbolRenderer.h"

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace kodeon::test {

struct ReadCase {
    int version = 1;
    char level = 'L';
    int moduleSize = 4;
    int quarterTurns = 0;
    bool noisy = false; // uneven light, grey noise of +-2 levels, a slight colour cast
    int left = INT_MIN; // INT_MIN: centred
    int top = INT_MIN;

    std::string name() const;
};

// The data of the case's symbol: 8-bit bytes (printable ASCII), as many as the version holds at level H.
std::string readData(const ReadCase& c);
// The symbol of the case, or nothing when libqrencode refuses it.
std::optional<Symbol> readSymbol(const ReadCase& c);
// The camera frame (BGR, bottom-up) of the case.
std::vector<unsigned char> readFrame(const ReadCase& c);

// The picture as a camera delivers it: lit a little unevenly (up to 6 levels brighter toward the corners,
// 2 at most over the threshold band), each grey value moved by up to +-noise levels (a fixed pseudo-random
// pattern from seed), blue a little weaker and red a little stronger than green.
std::vector<unsigned char> toCameraFrame(const Picture& picture, unsigned seed, int noise = 2);

// Every version 1..9, module size 2..8 and quarter turn; each level when allLevels, else the levels in
// turn (one per size and turn).
std::vector<ReadCase> readSweep(bool allLevels, bool noisy);

// Whether the engine must read the case: 3 to 8 px per module at every turn, 2 px upright. The others
// (2 px turned) must at least never give a wrong text.
bool mustRead(const ReadCase& c);

// Pictures without a symbol that keep the finder search busy.
enum class Busy {
    None,         // white paper
    FinderGrid,   // the whole picture tiled with finder patterns of moduleSize pixels, one module apart
    Checkerboard, // 1-pixel checkerboard
    Noise,        // every pixel black or white at random (a fixed pattern)
};
Picture busyPicture(Busy kind, int moduleSize);

} // namespace kodeon::test
