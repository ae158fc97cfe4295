// The second chance inside the frame callback: it reads only what the engine's path leaves, and what it
// reads is accepted like any other result.

#include "scan/CSampleGrabberCB.h"
#include "tests/support/Recorders.h"
#include "tests/support/SceneRenderer.h"
#include "tests/support/SymbolRenderer.h"

#include <gtest/gtest.h>
#include <string>

namespace kodeon {
namespace {

std::vector<unsigned char> frameOf(const test::Symbol& symbol, double angle, double module = 4) {
    test::SceneImage image;
    test::Scene scene;
    scene.module = module;
    scene.angle = angle;
    test::drawScene(image, symbol, scene);
    return test::toFrame(test::toPicture(image));
}

struct Fixture {
    ScanSettings settings{std::string{}};
    test::RecordingBeeper beeper;
    test::RecordingDelivery delivery;
    CSampleGrabberCB callback{settings};

    Fixture(bool secondChance, int delay) {
        settings.setScanSpeed(1);
        settings.setScanDelay(delay);
        callback.setBeeper(&beeper);
        callback.setDelivery(&delivery);
        callback.setSecondChance(secondChance);
    }
    void feed(const std::vector<unsigned char>& frame) {
        EXPECT_EQ(
            callback.BufferCB(0, const_cast<unsigned char*>(frame.data()), static_cast<long>(frame.size())),
            S_OK);
    }
};

const test::Symbol& sampleSymbol() {
    static const test::Symbol symbol =
        *test::encodeSymbol("KODEON-SECOND-CHANCE", 2, 'M', test::Mode::Alphanumeric);
    return symbol;
}

// An upright symbol is the engine's: delivered with the engine's bytes whether the second chance is on or
// off. A symbol at 30 degrees the engine misses: off, nothing happens; on, it is accepted.
TEST(SecondChanceCallback, ReadsOnlyWhatTheEngineLeaves) {
    const std::vector<unsigned char> upright = frameOf(sampleSymbol(), 0);
    const std::vector<unsigned char> turned = frameOf(sampleSymbol(), 30);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        Fixture f(on, 0);
        f.feed(upright);
        ASSERT_EQ(f.delivery.sent.size(), 1U);
        EXPECT_EQ(f.delivery.sent[0].decoded(), "KODEON-SECOND-CHANCE");
        EXPECT_EQ(f.delivery.sent[0].value.reader(), TextReader::Engine);
        f.feed(turned);
        ASSERT_EQ(f.delivery.sent.size(), on ? 2U : 1U);
        if (on) {
            EXPECT_EQ(f.delivery.sent[1].value.bytes(), "KODEON-SECOND-CHANCE");
            EXPECT_EQ(f.delivery.sent[1].length, f.delivery.sent[0].length);
            EXPECT_EQ(f.delivery.sent[1].value.reader(), TextReader::SecondChance);
        }
        EXPECT_EQ(f.beeper.tones.size(), f.delivery.sent.size());
    }
}

// Acceptance by the second chance restarts the pause and the repeat block, and the same text read by the
// other reader on the next frames is a repeat.
TEST(SecondChanceCallback, AcceptanceResetsTheCountersAndRepeatsAreSuppressed) {
    Fixture f(true, 20);
    const std::vector<unsigned char> turned = frameOf(sampleSymbol(), 30);
    const std::vector<unsigned char> upright = frameOf(sampleSymbol(), 0);
    f.feed(turned);
    ASSERT_EQ(f.delivery.sent.size(), 1U);
    EXPECT_EQ(f.callback.getPauseCount(), 0);
    EXPECT_EQ(f.callback.getRepeatCount(), 0);
    for (int i = 0; i < 15; ++i) {
        f.feed(i % 2 == 0 ? upright : turned);
    }
    EXPECT_EQ(f.delivery.sent.size(), 1U);
    EXPECT_EQ(f.beeper.tones.size(), 1U);
}

// A frame holding several symbols the engine misses delivers one text, the symbol nearest the frame's
// centre (the one the user aims at), even where a farther one is larger and plainer; once that one is gone
// the other is a new text and is delivered.
TEST(SecondChanceCallback, SeveralSymbolsDeliverTheOneNearestTheCentre) {
    const auto near = test::encodeSymbol("NEAR THE CENTRE", 2, 'M', test::Mode::Alphanumeric);
    const auto far = test::encodeSymbol("FAR LEFT", 1, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(near && far);
    const auto frameWith = [&](bool withNear) {
        test::SceneImage image;
        test::Scene farScene;
        farScene.module = 6;
        farScene.angle = 20;
        farScene.cx = 110;
        farScene.cy = 130;
        test::drawScene(image, *far, farScene);
        if (withNear) {
            test::Scene nearScene;
            nearScene.module = 3.5;
            nearScene.angle = 35;
            nearScene.cx = 380;
            nearScene.cy = 280;
            test::drawScene(image, *near, nearScene);
        }
        return test::toFrame(test::toPicture(image));
    };
    Fixture f(true, 0);
    f.feed(frameWith(true));
    ASSERT_EQ(f.delivery.sent.size(), 1U);
    EXPECT_EQ(f.delivery.sent[0].decoded(), "NEAR THE CENTRE");
    f.feed(frameWith(false));
    ASSERT_EQ(f.delivery.sent.size(), 2U);
    EXPECT_EQ(f.delivery.sent[1].decoded(), "FAR LEFT");
}

// A text longer than the engine's 555-byte buffers is delivered and remembered whole.
TEST(SecondChanceCallback, LongTextsAreHeldWhole) {
    std::string text;
    for (int i = 0; i < 900; ++i) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    const auto symbol = test::encodeSymbol(text, 22, 'L', test::Mode::Byte);
    ASSERT_TRUE(symbol.has_value());
    Fixture f(true, 0);
    f.feed(frameOf(*symbol, 0, 3));
    ASSERT_EQ(f.delivery.sent.size(), 1U);
    EXPECT_EQ(f.delivery.sent[0].decoded(), text);
    EXPECT_EQ(f.delivery.sent[0].length, 903);
    EXPECT_EQ(f.callback.copyLastText().bytes(), text);
}

} // namespace
} // namespace kodeon
