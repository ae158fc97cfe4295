#include "tests/support/ReadFixtures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace kodeon::test {

namespace {

// 8-bit capacity at level H of versions 1..9.
constexpr std::array<int, 9> kBytesAtH = {7, 14, 24, 34, 44, 58, 64, 84, 98};
constexpr std::array<char, 4> kLevels = {'L', 'M', 'Q', 'H'};

unsigned char clampGrey(int value) {
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

} // namespace

std::string ReadCase::name() const {
    std::string out = "v" + std::to_string(version) + "-" + level + "_" + std::to_string(moduleSize) +
                      "px_t" + std::to_string(quarterTurns);
    if (left != INT_MIN || top != INT_MIN) {
        out += "_at" + std::to_string(left) + "x" + std::to_string(top);
    }
    return noisy ? out + "_noisy" : out;
}

std::string readData(const ReadCase& c) {
    const int count = kBytesAtH[static_cast<std::size_t>(std::clamp(c.version, 1, 9) - 1)];
    std::string data;
    std::uint32_t state = static_cast<std::uint32_t>(c.version * 977 + c.level * 131 + c.moduleSize * 7);
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        data += static_cast<char>(' ' + (state >> 24) % 95);
    }
    return data;
}

std::optional<Symbol> readSymbol(const ReadCase& c) {
    return encodeSymbol(readData(c), c.version, c.level, Mode::Byte);
}

std::vector<unsigned char> toCameraFrame(const Picture& picture, unsigned seed, int noise) {
    std::vector<unsigned char> frame(static_cast<std::size_t>(Picture::width) * Picture::height * 3);
    std::uint32_t state = seed * 2654435761u + 1;
    const int span = 2 * noise + 1;
    for (int r = 0; r < Picture::height; ++r) {
        const int y = Picture::height - 1 - r;
        for (int x = 0; x < Picture::width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Lit a little unevenly: a few levels brighter away from the centre, which the threshold band
            // does not see.
            const int shade = (std::abs(x - Picture::width / 2) + std::abs(y - Picture::height / 2)) / 80;
            const int grey =
                picture.at(x, y) + shade + static_cast<int>(state % static_cast<std::uint32_t>(span)) - noise;
            const std::size_t at = (static_cast<std::size_t>(r) * Picture::width + x) * 3;
            frame[at] = clampGrey(grey * 97 / 100);      // blue
            frame[at + 1] = clampGrey(grey);             // green
            frame[at + 2] = clampGrey(grey * 102 / 100); // red
        }
    }
    return frame;
}

std::vector<unsigned char> readFrame(const ReadCase& c) {
    const std::optional<Symbol> symbol = readSymbol(c);
    if (!symbol) {
        return toFrame(Picture{});
    }
    Placement placement;
    placement.moduleSize = c.moduleSize;
    placement.quarterTurns = c.quarterTurns;
    placement.left = c.left;
    placement.top = c.top;
    const Picture picture = renderPicture(*symbol, placement);
    if (!c.noisy) {
        return toFrame(picture);
    }
    return toCameraFrame(picture,
                         static_cast<unsigned>(c.version * 1000 + c.moduleSize * 10 + c.quarterTurns));
}

std::vector<ReadCase> readSweep(bool allLevels, bool noisy) {
    std::vector<ReadCase> cases;
    int step = 0;
    for (int version = 1; version <= 9; ++version) {
        for (int moduleSize = 2; moduleSize <= 8; ++moduleSize) {
            for (int turns = 0; turns < 4; ++turns, ++step) {
                for (std::size_t l = 0; l < kLevels.size(); ++l) {
                    if (!allLevels && l != static_cast<std::size_t>(step) % kLevels.size()) {
                        continue;
                    }
                    ReadCase c;
                    c.version = version;
                    c.level = kLevels[l];
                    c.moduleSize = moduleSize;
                    c.quarterTurns = turns;
                    c.noisy = noisy;
                    cases.push_back(c);
                }
            }
        }
    }
    return cases;
}

bool mustRead(const ReadCase& c) {
    return c.moduleSize >= 3 || c.quarterTurns == 0;
}

Picture busyPicture(Busy kind, int moduleSize) {
    Picture picture;
    const int m = std::max(moduleSize, 1);
    std::uint32_t state = 12345;
    for (int y = 0; y < Picture::height; ++y) {
        for (int x = 0; x < Picture::width; ++x) {
            bool dark = false;
            switch (kind) {
            case Busy::FinderGrid: {
                // 7 x 7 finder patterns on a pitch of 8 modules.
                const int u = (x / m) % 8;
                const int v = (y / m) % 8;
                const int ring = std::max(std::abs(u - 3), std::abs(v - 3));
                dark = u < 7 && v < 7 && ring != 2;
                break;
            }
            case Busy::Checkerboard:
                dark = (x + y) % 2 == 0;
                break;
            case Busy::Noise:
                state = state * 1664525u + 1013904223u;
                dark = (state >> 31) != 0;
                break;
            case Busy::None:
                break;
            }
            picture.at(x, y) = dark ? 0 : 255;
        }
    }
    return picture;
}

} // namespace kodeon::test
