// Writes seed inputs for the fuzz targets, made from libqrencode symbols (codeproc, driver) and from
// hand-built data bit streams (segments), so that fuzzing starts from inputs that decode.
//
// Usage: fuzz_seeds codeproc|segments|driver DIRECTORY

#include "fuzz/ImageInput.h"
#include "fuzz/MatrixInput.h"
#include "tests/support/SymbolRenderer.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kodeon;
using kodeon::test::Mode;

// One symbol to encode. The name becomes the output file name, to which driverSeeds adds scale and
// turns, so names must differ or one seed overwrites another. The data is taken from a string
// literal, so an embedded zero byte would end it early. The version has to stay within 1 to 9, the
// sizes the matrix format can express.
struct SymbolSeed {
    const char* name;
    std::string_view data;
    int version;
    char level;
    Mode mode;
};

// Shift JIS "点茗" and a run of digits, letters and bytes across the versions and levels.
constexpr SymbolSeed kSymbols[] = {
    {"v1L_numeric", "01234567", 1, 'L', Mode::Numeric},
    {"v1H_alnum", "HELLO", 1, 'H', Mode::Alphanumeric},
    {"v2M_byte", "https://kodeon.test/a", 2, 'M', Mode::Byte},
    {"v3Q_kanji", "\x93\x5f\xe4\xaa", 3, 'Q', Mode::Kanji},
    {"v4H_byte", "line one\nline two", 4, 'H', Mode::Byte},
    {"v5L_alnum", "KODEON $%*+-./: 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", 5, 'L', Mode::Alphanumeric},
    {"v6M_numeric", "3141592653589793238462643383279502884197169399375105820974944592", 6, 'M',
     Mode::Numeric},
    {"v7Q_byte", "version seven carries version information", 7, 'Q', Mode::Byte},
    {"v8H_alnum", "EIGHT BY H", 8, 'H', Mode::Alphanumeric},
    {"v9M_byte", "the largest symbol the decoder takes: fifty-three modules a side", 9, 'M', Mode::Byte},
};

// Replaces a file already at path but creates no directory: when the open fails, the write does
// nothing and the result is false.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Stops at the first symbol that cannot be encoded or written, leaving the files finished before
// it in place.
bool codeprocSeeds(const std::string& dir) {
    for (const SymbolSeed& seed : kSymbols) {
        const auto symbol = test::encodeSymbol(seed.data, seed.version, seed.level, seed.mode);
        if (!symbol) {
            std::fprintf(stderr, "libqrencode refused %s\n", seed.name);
            return false;
        }
        const ByteArray2D grid = test::toModuleGrid(*symbol);
        if (!writeFile(dir + "/" + seed.name, fuzz::bytesFromMatrix(grid.get(), symbol->width))) {
            return false;
        }
    }
    return true;
}

// Most significant bit first, as the data bit stream is read.
class BitWriter {
public:
    // Appends the low bits of value, opening a new zero byte whenever the last one is full.
    // Starting on a byte boundary, put(1, 4) and then put(8, 10) give 0x10 and 0x20, with the last
    // two bits still free.
    void put(int value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (fill % 8 == 0) {
                bytes.push_back(0);
            }
            if ((value >> i) & 1) {
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80 >> (fill % 8)));
            }
            ++fill;
        }
    }
    std::vector<std::uint8_t> bytes;

private:
    // Counts bits, not bytes; fill % 8 is the next free position in the last byte, and 0 means a
    // new byte is due.
    int fill = 0;
};

bool segmentSeeds(const std::string& dir) {
    struct Stream {
        const char* name;
        // Written in 8 bits, so it must not exceed 255. For example, 22 gives version 5 and
        // indicator 2.
        int selector; // byte 0: version 1 + selector % 9, level indicator (selector / 9) % 4
        std::vector<std::pair<int, int>> fields; // (value, bit count)
    };
    // A segment starts with a 4-bit mode, and its count has the width used in versions 1 to 9: 10
    // bits for numeric, 9 for alphanumeric, 8 for byte and kanji. The numeric stream spells
    // 01234567 as 012, 345 and 67, the last pair in 7 bits. Some streams are invalid: 1000 is too
    // large for three digits, 15 for one digit, and 255 bytes are more than a version 9 symbol
    // holds.
    const std::vector<Stream> streams = {
        {"terminator", 0, {{0, 4}}},
        {"numeric", 9, {{1, 4}, {8, 10}, {12, 10}, {345, 10}, {67, 7}, {0, 4}}},
        {"numeric_bad_groups", 1, {{1, 4}, {4, 10}, {1000, 10}, {15, 4}, {0, 4}}},
        {"alnum", 10, {{2, 4}, {5, 9}, {779, 11}, {1601, 11}, {24, 6}, {0, 4}}},
        {"byte", 2, {{4, 4}, {3, 8}, {'K', 8}, {0x0A, 8}, {0x7F, 8}, {0, 4}}},
        {"kanji", 11, {{8, 4}, {2, 8}, {0x1AAA, 13}, {0x0000, 13}, {0, 4}}},
        {"chinese", 3, {{13, 4}, {1, 4}, {2, 8}, {0x3C0, 13}, {95, 13}, {0, 4}}},
        {"mixed",
         22,
         {{1, 4}, {3, 10}, {999, 10}, {2, 4}, {1, 9}, {44, 6}, {4, 4}, {1, 8}, {0xE9, 8}, {7, 4}}},
        {"byte_count_large", 8, {{4, 4}, {255, 8}, {'A', 8}}},
        {"numeric_count_max", 17, {{1, 4}, {1023, 10}, {999, 10}}},
    };
    for (const Stream& stream : streams) {
        BitWriter writer;
        // The selector fills exactly one byte, so the fields after it begin on a byte boundary, as
        // the codewords do.
        writer.put(stream.selector, 8);
        for (const auto& [value, bits] : stream.fields) {
            writer.put(value, bits);
        }
        if (!writeFile(dir + "/" + stream.name, writer.bytes)) {
            return false;
        }
    }
    return true;
}

// Renders symbols at a given scale, turn and position, then samples each picture back into the
// compact bitmap form.
bool driverSeeds(const std::string& dir) {
    struct Render {
        // Reordering kSymbols changes which symbol an entry draws.
        int symbol; // index into kSymbols
        int scale;
        int quarterTurns;
        std::uint8_t left, top; // header bytes 2 and 3
    };
    constexpr Render kRenders[] = {
        {0, 4, 0, 100, 80}, {1, 6, 1, 60, 40},  {2, 3, 2, 140, 100}, {3, 4, 3, 90, 70},
        {4, 3, 0, 120, 90}, {5, 3, 0, 110, 80}, {6, 3, 1, 110, 80},  {7, 4, 0, 100, 50},
        {8, 3, 2, 100, 60}, {9, 4, 0, 90, 40},  {2, 2, 0, 40, 20},
    };
    for (const Render& render : kRenders) {
        const SymbolSeed& seed = kSymbols[render.symbol];
        const auto symbol = test::encodeSymbol(seed.data, seed.version, seed.level, seed.mode);
        if (!symbol) {
            return false;
        }
        // The layout adds 1 to byte 0, hence scale - 1, and only scales 1 to 8 can be expressed.
        // With the symbol's width as the column count, one cell stands for one module.
        const std::uint8_t header[fuzz::kImageHeaderSize] = {static_cast<std::uint8_t>(render.scale - 1),
                                                             static_cast<std::uint8_t>(symbol->width),
                                                             render.left, render.top};
        // Turns the header bytes into pixels with the arithmetic the input's reader uses: left 100
        // becomes 250 and top 80 becomes 150. Placing the picture by any other rule could shift
        // the sampled corners off the modules.
        const fuzz::ImageLayout layout = fuzz::imageLayoutOf(header, fuzz::kImageHeaderSize);
        test::Placement placement;
        placement.moduleSize = render.scale;
        placement.quarterTurns = render.quarterTurns;
        placement.left = layout.left;
        placement.top = layout.top;
        const ByteArray2D image = test::toBinaryImage(test::renderPicture(*symbol, placement));
        const std::string name = dir + "/" + seed.name + "_s" + std::to_string(render.scale) + "_t" +
                                 std::to_string(render.quarterTurns);
        // A quarter turn keeps a square symbol's size, so width rows are enough for every turn.
        if (!writeFile(name, fuzz::bytesFromImage(image, header, symbol->width))) {
            return false;
        }
    }
    // A frame with nothing in it.
    return writeFile(dir + "/empty", {0, 0, 0, 0});
}

} // namespace

// Exits with 2 for a wrong argument count or target name, and with 1 when a seed could not be made
// or written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s codeproc|segments|driver DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string_view target = argv[1];
    const std::string dir = argv[2];
    bool ok = false;
    if (target == "codeproc") {
        ok = codeprocSeeds(dir);
    } else if (target == "segments") {
        ok = segmentSeeds(dir);
    } else if (target == "driver") {
        ok = driverSeeds(dir);
    } else {
        std::fprintf(stderr, "unknown target %s\n", argv[1]);
        return 2;
    }
    return ok ? 0 : 1;
}
