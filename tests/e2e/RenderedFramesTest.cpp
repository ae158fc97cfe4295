// Rendered symbols through the whole frame path: camera frame, throttle, binarization, symbol search,
// sampling, data decoding and delivery. Every delivered text must be the encoded data, byte for byte.
//
// Coverage, kept to a few hundred frames:
// - Every version 1..9 x level L/M/Q/H x mode (numeric, alphanumeric, 8-bit, Kanji), filled to capacity,
//   at two module sizes (3 pixels, 4 for version 1, and the largest of 3..8 at which the symbol and a
//   four-module quiet zone fit 480 rows), the quarter turn moving on from case to case so that every
//   version meets every turn.
// - Versions 1 (no alignment pattern), 2, 4, 6 (one) and 7, 9 (six), at every module size that fits and
//   every quarter turn, with a third or two thirds of the capacity, the symbol moved off the centre and
//   grey levels other than black on white.
// - One symbol of four segments, one of each mode.
// The symbol always crosses the centre threshold band (rows 216..263, columns 160..479).

#include "tests/e2e/E2eFixtures.h"

#include <gtest/gtest.h>
#include <qrencode.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using e2e::Frame;
using e2e::Scanner;
using test::Mode;
using test::Placement;
using test::RecordingDelivery;

constexpr char kLevels[] = {'L', 'M', 'Q', 'H'};
constexpr Mode kModes[] = {Mode::Numeric, Mode::Alphanumeric, Mode::Byte, Mode::Kanji};

// The largest module size up to 8 at which the symbol and a four-module quiet zone fit 480 rows.
int largestModuleSize(int version) {
    const int span = 4 * version + 17 + 8;
    return std::min(8, test::Picture::height / span);
}

struct FrameCase {
    int version;
    char level;
    Mode mode;
    int characters; // how much data (characters of the mode)
    Placement placement;
};

std::string caseName(const FrameCase& c) {
    std::string name = "v" + std::to_string(c.version) + "_" + c.level + "_" + e2e::modeName(c.mode) + "_m" +
                       std::to_string(c.placement.moduleSize) + "_t" +
                       std::to_string(c.placement.quarterTurns);
    if (c.placement.left != INT_MIN) {
        name += "_at" + std::to_string(c.placement.left) + "x" + std::to_string(c.placement.top);
    }
    if (c.placement.darkGrey != 0 || c.placement.lightGrey != 255) {
        name += "_grey" + std::to_string(c.placement.darkGrey) + "to" + std::to_string(c.placement.lightGrey);
    }
    return name;
}

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << caseName(c) << " (" << c.characters << " characters)";
}

// One frame with speed 1 and delay 0: exactly one delivery, in message mode, of exactly the data.
void expectDelivered(const Frame& frame, const std::string& expected) {
    Scanner scanner;
    ASSERT_EQ(scanner.feed(frame), S_OK);
    ASSERT_EQ(scanner.delivery.sent.size(), 1u) << "stops at: " << e2e::whereItStops(frame);
    const RecordingDelivery::Sent& sent = scanner.delivery.sent[0];
    EXPECT_EQ(sent.kind, RecordingDelivery::Kind::Message);
    EXPECT_EQ(sent.length, static_cast<int>(expected.size()) + 3);
    EXPECT_TRUE(sent.decoded() == expected)
        << "decoded " << sent.decoded().size() << " bytes, expected " << expected.size();
    EXPECT_EQ(sent.text.substr(sent.text.size() - 3), std::string(3, '\0'));
    ASSERT_EQ(scanner.beeper.tones.size(), 1u);
}

class RenderedFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(RenderedFrame, DeliversExactlyTheEncodedData) {
    const FrameCase& c = GetParam();
    const unsigned seed = static_cast<unsigned>(c.version * 1000 + c.level * 10 + static_cast<int>(c.mode));
    const std::string data = e2e::symbolData(c.mode, c.characters, seed);
    const auto symbol = test::encodeSymbol(data, c.version, c.level, c.mode);
    ASSERT_TRUE(symbol.has_value()) << "libqrencode refused the data";
    expectDelivered(e2e::frameOf(*symbol, c.placement), e2e::decodedText(data, c.mode));
}

std::vector<FrameCase> everyVersionLevelMode() {
    std::vector<FrameCase> cases;
    int turn = 0;
    for (int version = 1; version <= 9; ++version) {
        for (char level : kLevels) {
            for (Mode mode : kModes) {
                const int characters = e2e::capacity(version, level, mode);
                for (int moduleSize : {version == 1 ? 4 : 3, largestModuleSize(version)}) {
                    Placement placement;
                    placement.moduleSize = moduleSize;
                    placement.quarterTurns = turn++ % 4;
                    cases.push_back({version, level, mode, characters, placement});
                }
                ++turn; // the two sizes of the next case start on another turn
            }
        }
    }
    return cases;
}

std::vector<FrameCase> everySizeAndTurn() {
    // Grey levels of the dark and the light modules (the light one is also the background).
    struct Greys {
        unsigned char dark, light;
    };
    constexpr Greys kGreys[] = {{0, 255}, {60, 190}, {20, 120}, {110, 240}};
    std::vector<FrameCase> cases;
    int step = 0;
    for (int version : {1, 2, 4, 6, 7, 9}) {
        for (int moduleSize = 3; moduleSize <= largestModuleSize(version); ++moduleSize) {
            for (int turns = 0; turns < 4; ++turns, ++step) {
                const char level = kLevels[step % 4];
                const Mode mode = kModes[(step / 4 + turns) % 4];
                // A third to two thirds of the capacity.
                const int full = e2e::capacity(version, level, mode);
                const int characters = std::max(1, full * (1 + step % 2) / 3);
                Placement placement;
                placement.moduleSize = moduleSize;
                placement.quarterTurns = turns;
                // Off the centre by up to two modules of the quiet zone either way, but still across the
                // band.
                const int side = (4 * version + 17) * moduleSize;
                const int shift = (step % 3 - 1) * 2 * moduleSize;
                placement.left = (test::Picture::width - side) / 2 + shift * 3;
                placement.top = (test::Picture::height - side) / 2 + shift;
                if (placement.top < 4 * moduleSize ||
                    placement.top + side + 4 * moduleSize > test::Picture::height) {
                    placement.top = INT_MIN;
                }
                const Greys greys = kGreys[step % 4];
                placement.darkGrey = greys.dark;
                placement.lightGrey = greys.light;
                cases.push_back({version, level, mode, characters, placement});
            }
        }
    }
    return cases;
}

std::string paramName(const testing::TestParamInfo<FrameCase>& info) {
    return caseName(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryVersionLevelMode, RenderedFrame, testing::ValuesIn(everyVersionLevelMode()),
                         paramName);
INSTANTIATE_TEST_SUITE_P(EverySizeAndTurn, RenderedFrame, testing::ValuesIn(everySizeAndTurn()), paramName);

// The corner search takes the right edge from the last dark pixel of the outermost probe that met any.
// Here the last column is light along much of the probe; while the probe ran toward a corner estimate a
// module inside the symbol, it tilted across the edge, the edge line went through the second-to-last
// column and the bottom-right corner came out 4 pixels off (258, 296): the last five columns were sampled
// wrong. The probes now run along the last module row and column.
TEST(RenderedFrame, LightModulesAlongTheRightEdge) {
    const std::string data = e2e::symbolData(Mode::Byte, e2e::capacity(6, 'L', Mode::Byte), 6 * 31 + 'L');
    const auto symbol = test::encodeSymbol(data, 6, 'L', Mode::Byte);
    ASSERT_TRUE(symbol.has_value());
    Placement placement;
    placement.moduleSize = 3;
    placement.quarterTurns = 1;
    placement.left = 258;
    placement.top = 178;
    expectDelivered(e2e::frameOf(*symbol, placement), e2e::decodedText(data, Mode::Byte));
}

// Numeric, alphanumeric, 8-bit and Kanji segments in one symbol: the texts follow one another.
TEST(RenderedFrame, MixedSegmentsFollowOneAnother) {
    const std::string digits = e2e::symbolData(Mode::Numeric, 17, 1);
    const std::string upper = e2e::symbolData(Mode::Alphanumeric, 11, 2);
    const std::string bytes = "http://example.org/?q=\xE9t\xE9\n";
    const std::string kanji = e2e::symbolData(Mode::Kanji, 5, 3);
    QRinput* input = QRinput_new2(5, QR_ECLEVEL_Q);
    ASSERT_NE(input, nullptr);
    const auto append = [input](QRencodeMode mode, const std::string& data) {
        return QRinput_append(input, mode, static_cast<int>(data.size()),
                              reinterpret_cast<const unsigned char*>(data.data()));
    };
    ASSERT_EQ(append(QR_MODE_NUM, digits), 0);
    ASSERT_EQ(append(QR_MODE_AN, upper), 0);
    ASSERT_EQ(append(QR_MODE_8, bytes), 0);
    ASSERT_EQ(append(QR_MODE_KANJI, kanji), 0);
    const auto symbol = test::encodeInput(input);
    ASSERT_TRUE(symbol.has_value());
    ASSERT_EQ(symbol->version, 5);
    Placement placement;
    placement.moduleSize = 5;
    placement.quarterTurns = 3;
    expectDelivered(e2e::frameOf(*symbol, placement), digits + upper + bytes + kanji);
}

} // namespace
} // namespace kodeon
