/*
 * Makes the test data, draws the symbols and runs the frames that the end-to-end tests compare. A
 * test asks capacity how much fits, draws that much with symbolData, and after encoding turns the
 * symbol into a frame with frameOf, or with renderTurned for an arbitrary angle. The frame then
 * takes one of two routes: Scanner feeds it to the real frame callback and records what is
 * delivered, while decodeFrame runs intake and driver directly to expose the stage, threshold and
 * module count. decodedText gives the text to expect from the delivery.
 */
#include "tests/e2e/E2eFixtures.h"

#include "scan/BarcodeEng.h"
#include "scan/FrameBinarizer.h"
#include "scan/ImageProc.h"
#include "types/Array2D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace kodeon::e2e {

namespace {

// Data codewords per version (1..9) and level (L, M, Q, H).
constexpr std::array<std::array<int, 4>, 9> kDataCodewords{{
    {19, 16, 13, 9},
    {34, 28, 22, 16},
    {55, 44, 34, 26},
    {80, 64, 48, 36},
    {108, 86, 62, 46},
    {136, 108, 76, 60},
    {156, 124, 88, 66},
    {194, 154, 110, 86},
    {232, 182, 132, 100},
}};

// symbolData picks from this by index, so a new order changes the data drawn for a given seed.
constexpr std::string_view kAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// Column of kDataCodewords; 'L' and any unknown letter share column 0.
int levelIndex(char level) {
    switch (level) {
    case 'M':
        return 1;
    case 'Q':
        return 2;
    case 'H':
        return 3;
    default:
        return 0;
    }
}

} // namespace

// Test case names are built from these, and GoogleTest accepts only letters, digits and
// underscores there.
const char* modeName(test::Mode mode) {
    switch (mode) {
    case test::Mode::Numeric:
        return "Numeric";
    case test::Mode::Alphanumeric:
        return "Alphanumeric";
    case test::Mode::Byte:
        return "Byte";
    case test::Mode::Kanji:
        return "Kanji";
    }
    return "?";
}

// The version must be 1 to 9, as the index is not checked. Version 5 at 'Q' reads row 4, column 2:
// 62.
int dataCodewords(int version, char level) {
    return kDataCodewords[static_cast<std::size_t>(version - 1)][static_cast<std::size_t>(levelIndex(level))];
}

int capacity(int version, char level, test::Mode mode) {
    // Versions 1 to 9: a 4-bit mode indicator and a count of 10, 9, 8 or 8 bits.
    const int bits = dataCodewords(version, level) * 8 - 4;
    switch (mode) {
    case test::Mode::Numeric: {
        // Three digits take 10 bits, two left over take 7 and a single one 4. For 1-L, 19 * 8 - 4
        // - 10 = 138 bits: 13 groups give 39 digits, and the remaining 8 bits hold two more, 41 in
        // all.
        const int rest = (bits - 10) % 10;
        return (bits - 10) / 10 * 3 + (rest >= 7 ? 2 : rest >= 4 ? 1 : 0);
    }
    case test::Mode::Alphanumeric:
        // A pair takes 11 bits and a last single character 6. For 1-L, 139 bits hold 12 pairs and
        // one more: 25.
        return (bits - 9) / 11 * 2 + ((bits - 9) % 11 >= 6 ? 1 : 0);
    case test::Mode::Byte:
        return (bits - 8) / 8;
    case test::Mode::Kanji:
        return (bits - 8) / 13;
    }
    return 0;
}

// Equal arguments give equal data within one build. The generator's sequence is fixed by the C++
// standard but the way std::shuffle uses it is not, so Byte data may differ between standard
// libraries. For Kanji the result is 2 * count bytes long.
std::string symbolData(test::Mode mode, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::string data;
    switch (mode) {
    case test::Mode::Numeric:
        for (int i = 0; i < count; ++i) {
            data += static_cast<char>('0' + random() % 10);
        }
        break;
    case test::Mode::Alphanumeric:
        for (int i = 0; i < count; ++i) {
            data += kAlphanumeric[random() % kAlphanumeric.size()];
        }
        break;
    case test::Mode::Byte: {
        // Every byte value once per 256 bytes, in a shuffled order.
        std::array<unsigned char, 256> values{};
        for (std::size_t v = 0; v < values.size(); ++v) {
            values[v] = static_cast<unsigned char>(v);
        }
        std::shuffle(values.begin(), values.end(), random);
        // The one shuffled order repeats: byte 256 equals byte 0, and a count below 256 leaves
        // some values out.
        for (int i = 0; i < count; ++i) {
            data += static_cast<char>(values[static_cast<std::size_t>(i) % values.size()]);
        }
        break;
    }
    case test::Mode::Kanji:
        for (int i = 0; i < count; ++i) {
            // Lead bytes 0x81..0x9F and 0xE0..0xEB; trail bytes 0x40..0xFC without 0x7F (0xEB up to 0xBF).
            const unsigned lead = random() % 43;
            // 31 lead bytes lie in the first range and 12 in the second, hence the 43 above: lead
            // 30 gives 0x9F, 31 gives 0xE0 and 42 gives 0xEB.
            const unsigned high = lead < 31 ? 0x81 + lead : 0xE0 + (lead - 31);
            unsigned low = 0x40 + random() % (high == 0xEB ? 0x80 : 0xBD);
            if (low == 0x7F) {
                low = 0x80;
            }
            data += static_cast<char>(high);
            data += static_cast<char>(low);
        }
        break;
    }
    return data;
}

std::string decodedText(std::string_view data, test::Mode mode) {
    std::string text(data);
    if (mode == test::Mode::Byte) {
        for (char& c : text) {
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // bytes without this cast.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && byte != 0x0A) || byte == 0x7F) {
                c = ' ';
            }
        }
    }
    return text;
}

// The members are built in the order of the class, so the callback comes last and is destroyed
// first, while the settings, beeper and delivery it was given still exist.
Scanner::Scanner(int speed, int delay, int inputMode) : settings(std::string{}), callback(settings) {
    settings.setScanSpeed(speed);
    settings.setScanDelay(delay);
    settings.setInputMode(inputMode);
    callback.setBeeper(&beeper);
    callback.setDelivery(&delivery);
}

HRESULT Scanner::feed(const Frame& frame) {
    // The callback's interface takes a mutable buffer; it only reads it.
    return callback.BufferCB(0.0, const_cast<unsigned char*>(frame.data()), static_cast<long>(frame.size()));
}

std::vector<std::string> Scanner::decodedTexts() const {
    std::vector<std::string> texts;
    for (const auto& sent : delivery.sent) {
        texts.push_back(sent.decoded());
    }
    return texts;
}

Frame frameOf(const test::Symbol& symbol, const test::Placement& placement) {
    return test::toFrame(test::renderPicture(symbol, placement));
}

// Works backwards from each picture pixel to the symbol, so every pixel gets exactly one colour
// and turning leaves no gaps. Parts of the symbol beyond the picture are simply not drawn.
test::Picture renderTurned(const test::Symbol& symbol, int moduleSize, double degrees, double centreX,
                           double centreY, unsigned char darkGrey, unsigned char lightGrey) {
    test::Picture picture;
    const double angle = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double half = symbol.width * moduleSize / 2.0;
    for (int y = 0; y < test::Picture::height; ++y) {
        for (int x = 0; x < test::Picture::width; ++x) {
            // Turn the pixel centre back into the upright symbol square.
            const double dx = x + 0.5 - centreX;
            const double dy = y + 0.5 - centreY;
            const double u = c * dx + s * dy + half;
            const double v = -s * dx + c * dy + half;
            // floor, not a bare cast: a cast takes -0.5 to 0, which would widen the symbol by a
            // strip on its left and top edges.
            const int mx = static_cast<int>(std::floor(u / moduleSize));
            const int my = static_cast<int>(std::floor(v / moduleSize));
            const bool inside = mx >= 0 && my >= 0 && mx < symbol.width && my < symbol.width;
            picture.at(x, y) = inside && symbol.isDark(mx, my) ? darkGrey : lightGrey;
        }
    }
    return picture;
}

FrameOutcome decodeFrame(const Frame& frame) {
    FrameOutcome outcome;
    // The calls below get a bare pointer without a length, so this check is what keeps them from
    // being handed a short frame.
    if (frame.size() < static_cast<std::size_t>(FrameBinarizer::kFrameBytes)) {
        return outcome;
    }
    // The intake as the frame callback runs it, then the decode driver.
    {
        IntArray2D band(FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
        FrameBinarizer::fillBand(frame.data(), band.get());
        outcome.threshold =
            ImageProc::getMidValueByOSTU(band.get(), FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
    }
    // The threshold comes from the band alone but is applied to the whole picture.
    ByteArray2D image(kImageWidth, kImageHeight);
    FrameBinarizer::binarize(frame.data(), outcome.threshold, image.get());
    BarcodeEng driver;
    outcome.text = driver.produceData(std::move(image), kImageWidth, kImageHeight);
    outcome.stage = driver.getStage();
    outcome.moduleCount = driver.getModuleCount();
    return outcome;
}

// Decodes the frame again from the start, independently of any Scanner that was fed it.
std::string whereItStops(const Frame& frame) {
    const FrameOutcome outcome = decodeFrame(frame);
    std::string where(stageName(outcome.stage));
    if (outcome.stage == DecodeStage::Decoded) {
        where += " " + std::to_string(outcome.text.bytes().size()) + " bytes";
    }
    return where + " (threshold " + std::to_string(outcome.threshold) + ", module count " +
           std::to_string(outcome.moduleCount) + ")";
}

} // namespace kodeon::e2e
