#include "secondchance/SecondChanceReader.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

struct Placed {
    std::string text;
    int version;
    char level;
    test::Scene scene;
    bool mirrored = false;
};

test::Scene at(double module, double angle, double cx, double cy, double tiltX = 0) {
    test::Scene s;
    s.module = module;
    s.angle = angle;
    s.cx = cx;
    s.cy = cy;
    s.tiltX = tiltX;
    return s;
}

test::Symbol transposed(const test::Symbol& symbol) {
    test::Symbol out = symbol;
    for (int y = 0; y < symbol.width; ++y) {
        for (int x = 0; x < symbol.width; ++x) {
            out.dark[static_cast<std::size_t>(y) * symbol.width + x] = symbol.isDark(y, x) ? 1 : 0;
        }
    }
    return out;
}

// Draws the symbols into one 640 x 480 picture; fails the test when one does not encode.
test::SceneImage drawAll(const std::vector<Placed>& symbols) {
    test::SceneImage image;
    for (const Placed& p : symbols) {
        const auto symbol = test::encodeSymbol(p.text, p.version, p.level, test::Mode::Byte);
        EXPECT_TRUE(symbol.has_value()) << p.text;
        if (symbol) {
            test::drawScene(image, p.mirrored ? transposed(*symbol) : *symbol, p.scene);
        }
    }
    test::addNoise(image, 3, 11);
    return image;
}

BitImage toGrey(const test::Picture& picture) {
    BitImage grey(test::Picture::width, test::Picture::height);
    grey.pixels.assign(picture.grey.begin(), picture.grey.end());
    return grey;
}

double distance(PointF a, double x, double y) {
    return std::hypot(a.x - x, a.y - y);
}

// Four symbols of different versions, levels, angles and places (one mirrored), listed nearest the centre
// first: each read once, with its version, level and outer corners where the scene put them.
TEST(SecondChanceEverySymbol, ReadsEachSymbolOnceNearestTheCentreFirst) {
    const std::vector<Placed> symbols = {
        {"nearest the centre", 2, 'M', at(4, 10, 300, 260)},
        {"mirror", 1, 'H', at(4, -20, 100, 110), true},
        {"bottom right", 3, 'Q', at(3.5, 30, 520, 370, 15)},
        {"top right, version four", 4, 'L', at(3.2, -5, 540, 100)},
    };
    const std::vector<unsigned char> frame = test::toFrame(test::toPicture(drawAll(symbols)));
    SecondChanceReader reader;
    const std::vector<SymbolReading> read = reader.readAllFrame(frame.data(), frame.size());
    ASSERT_EQ(read.size(), symbols.size());
    // Expected order: by distance of each scene's centre from the picture's centre.
    std::vector<const Placed*> order;
    for (const Placed& p : symbols) {
        order.push_back(&p);
    }
    std::sort(order.begin(), order.end(), [](const Placed* a, const Placed* b) {
        return std::hypot(a->scene.cx - 320, a->scene.cy - 240) <
               std::hypot(b->scene.cx - 320, b->scene.cy - 240);
    });
    for (std::size_t i = 0; i < read.size(); ++i) {
        const Placed& p = *order[i];
        SCOPED_TRACE(p.text);
        EXPECT_EQ(read[i].text.bytes(), p.text);
        EXPECT_EQ(read[i].text.reader(), TextReader::SecondChance);
        EXPECT_EQ(read[i].version, p.version);
        EXPECT_EQ(read[i].level, p.level);
        const int n = 4 * p.version + 17;
        // The symbol's own corners: for the mirrored one, its top-right corner is where the drawn
        // (transposed) matrix has its bottom-left one.
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            double u = corners[k][0] * n;
            double v = corners[k][1] * n;
            if (p.mirrored) {
                std::swap(u, v);
            }
            double x = 0;
            double y = 0;
            test::projectModule(p.scene, n, u, v, x, y);
            EXPECT_LT(distance(read[i].corners[static_cast<std::size_t>(k)], x, y), p.scene.module)
                << "corner " << k;
        }
    }
}

// The frame reading gives the symbol nearest the centre, wherever the others lie and whichever of them
// the finder search ranks first.
TEST(SecondChanceEverySymbol, FrameReadingGivesTheSymbolNearestTheCentre) {
    const std::vector<std::vector<Placed>> pictures = {
        {{"far, large and upright", 3, 'L', at(5, 0, 130, 120)},
         {"near, small and turned", 2, 'M', at(3, 40, 360, 270)}},
        {{"near the centre", 2, 'Q', at(3.5, 170, 280, 220)},
         {"far right", 2, 'Q', at(4.5, 0, 560, 240)},
         {"far left", 2, 'Q', at(4.5, 0, 80, 240)}},
    };
    for (const auto& symbols : pictures) {
        SCOPED_TRACE(symbols.front().text);
        const test::Picture picture = test::toPicture(drawAll(symbols));
        const std::vector<unsigned char> frame = test::toFrame(picture);
        const std::string nearest = symbols.size() == 2 ? symbols[1].text : symbols[0].text;
        SecondChanceReader reader;
        EXPECT_EQ(reader.readFrame(frame.data(), frame.size()).bytes(), nearest);
        EXPECT_EQ(reader.readGrey(toGrey(picture)).bytes(), nearest);
        const std::vector<SymbolReading> every = reader.readAll(toGrey(picture));
        ASSERT_EQ(every.size(), symbols.size());
        EXPECT_EQ(every.front().text.bytes(), nearest);
    }
}

// Pictures of one symbol give exactly one reading (every triple of its finders, every binarization, is
// the same symbol); the same text twice is two symbols; a picture without a symbol gives none.
TEST(SecondChanceEverySymbol, CountsSymbolsNotTriplesOrTexts) {
    struct Case {
        const char* name;
        std::vector<Placed> symbols;
    };
    const std::vector<Case> cases = {
        {"one large symbol", {{"alone", 5, 'M', at(7, 15, 320, 240)}}},
        {"one symbol tilted", {{"tilted", 2, 'H', at(5, 60, 330, 230, 35)}}},
        {"the same text twice",
         {{"twice", 1, 'L', at(5, 0, 170, 240)}, {"twice", 1, 'L', at(5, 0, 470, 240)}}},
        {"no symbol", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> frame = test::toFrame(test::toPicture(drawAll(c.symbols)));
        SecondChanceReader reader;
        const std::vector<SymbolReading> read = reader.readAllFrame(frame.data(), frame.size());
        ASSERT_EQ(read.size(), c.symbols.size());
        for (const SymbolReading& r : read) {
            EXPECT_EQ(r.text.bytes(), c.symbols.front().text);
        }
    }
}

// Six symbols hold more finder patterns than one search keeps (the strongest twelve): those left out are
// found once the symbols read are blanked out of the picture.
TEST(SecondChanceEverySymbol, MoreFinderPatternsThanOneSearchKeeps) {
    std::vector<Placed> symbols;
    for (int k = 0; k < 6; ++k) {
        const double cx = 110 + (k % 3) * 210;
        const double cy = 130 + (k / 3) * 220;
        symbols.push_back(
            {"symbol " + std::to_string(k), 1 + k % 2, 'M', at(3 + 0.25 * k, -30 + 12 * k, cx, cy)});
    }
    const std::vector<unsigned char> frame = test::toFrame(test::toPicture(drawAll(symbols)));
    SecondChanceReader reader;
    const std::vector<SymbolReading> read = reader.readAllFrame(frame.data(), frame.size());
    std::vector<std::string> texts;
    for (const SymbolReading& r : read) {
        texts.push_back(r.text.bytes());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"symbol 0", "symbol 1", "symbol 2", "symbol 3", "symbol 4",
                                               "symbol 5"}));
}

TEST(SecondChanceEverySymbol, ShortFrameReadsNothing) {
    const std::vector<unsigned char> frame(SecondChanceReader::kFrameBytes - 1, 255);
    SecondChanceReader reader;
    EXPECT_TRUE(reader.readAllFrame(frame.data(), frame.size()).empty());
    EXPECT_TRUE(reader.readAllFrame(nullptr, SecondChanceReader::kFrameBytes).empty());
}

} // namespace
} // namespace kodeon
