// Where the decode driver stops, for frames built to stop at each stage, as the driver itself reports it.

#include "tests/e2e/E2eFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

using e2e::Frame;
using test::Mode;
using test::Placement;
using test::Symbol;

// A width x width square that holds the three finder patterns and nothing else.
Symbol findersOnly(int width) {
    Symbol symbol;
    symbol.width = width;
    symbol.dark.assign(static_cast<std::size_t>(width) * width, 0);
    const auto finder = [&](int left, int top) {
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                symbol.dark[static_cast<std::size_t>(top + y) * width + left + x] = ring != 2 ? 1 : 0;
            }
        }
    };
    finder(0, 0);
    finder(width - 7, 0);
    finder(0, width - 7);
    return symbol;
}

// The finders, the timing patterns and a dark right column and bottom row: a grid can be laid over it.
Symbol framedFinders(int width) {
    Symbol symbol = findersOnly(width);
    for (int k = 0; k < width; ++k) {
        symbol.dark[static_cast<std::size_t>(width - 1) * width + k] = 1; // bottom row
        symbol.dark[static_cast<std::size_t>(k) * width + width - 1] = 1; // right column
        if (k >= 8 && k < width - 8) {
            symbol.dark[static_cast<std::size_t>(6) * width + k] = k % 2 == 0; // timing row
            symbol.dark[static_cast<std::size_t>(k) * width + 6] = k % 2 == 0; // timing column
        }
    }
    return symbol;
}

Frame frameOf(const Symbol& symbol, int moduleSize) {
    Placement placement;
    placement.moduleSize = moduleSize;
    return e2e::frameOf(symbol, placement);
}

Symbol encoded(const std::string& data, int version, char level) {
    auto symbol = test::encodeSymbol(data, version, level, Mode::Byte);
    EXPECT_TRUE(symbol.has_value());
    return symbol.value_or(Symbol{});
}

TEST(DecodeStage, EachStageStopsItsFrames) {
    const struct {
        const char* name;
        std::function<Frame()> make;
        DecodeStage stage;
    } cases[] = {
        {"no symbol", [] { return test::toFrame(test::Picture{}); }, DecodeStage::Finder},
        {"61 modules", [] { return frameOf(framedFinders(61), 5); }, DecodeStage::ModuleCount},
        {"no bottom-right corner", [] { return frameOf(findersOnly(21), 6); }, DecodeStage::Alignment},
        {"bottom-right corner below the picture",
         [] { return test::toFrame(e2e::renderTurned(encoded("GRID PROBE", 2, 'M'), 7, 30, 320, 420)); },
         DecodeStage::Grid},
        {"17 modules", [] { return frameOf(framedFinders(17), 8); }, DecodeStage::DecoderRefused},
        {"damaged beyond correction",
         [] {
             Symbol symbol = encoded("DAMAGED BEYOND REPAIR", 2, 'L');
             for (int y = 9; y < 16; ++y) {
                 for (int x = 9; x < 25; ++x) {
                     symbol.dark[static_cast<std::size_t>(y) * symbol.width + x] ^= 1;
                 }
             }
             return frameOf(symbol, 6);
         },
         DecodeStage::ReedSolomon},
        {"empty symbol",
         [] {
             auto symbol = test::encodeSymbol(" ", 1, 'M', Mode::Alphanumeric);
             return frameOf(symbol.value_or(Symbol{}), 6);
         },
         DecodeStage::Ignored},
        {"a text", [] { return frameOf(encoded("STAGE", 3, 'M'), 5); }, DecodeStage::Decoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame frame = c.make();
        EXPECT_EQ(stageName(e2e::decodeFrame(frame).stage), stageName(c.stage)) << e2e::whereItStops(frame);
        // The frame callback keeps the stage of the last scanned frame.
        e2e::Scanner scanner;
        ASSERT_EQ(scanner.feed(frame), S_OK);
        EXPECT_EQ(stageName(scanner.callback.getLastStage()), stageName(c.stage));
    }
    e2e::Scanner scanner;
    EXPECT_EQ(scanner.callback.getLastStage(), DecodeStage::None);
}

} // namespace
} // namespace kodeon
