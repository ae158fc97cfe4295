#include "tests/scan/ScanFixtures.h"
#include "tests/support/Recorders.h"
#include "tests/support/SequenceFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kodeon {
namespace {

using Outcome = SequenceCollector::Outcome;

// The symbols of a sequence in camera frames through the frame callback with the second chance on.
class SequenceFrames : public ::testing::Test {
protected:
    static constexpr const char* kMessage =
        "Kodeon reads a message split over three symbols: all of it, once.";

    static void SetUpTestSuite() {
        test::Picture together;
        int left = 30;
        for (const test::Symbol& symbol : test::encodeSequence(kMessage, 2, 'M')) {
            test::Placement placement;
            placement.moduleSize = 5;
            frames().push_back(test::toFrame(test::renderPicture(symbol, placement)));
            placement.moduleSize = 4;
            placement.left = left;
            placement.quarterTurns = left % 4;
            test::drawSymbol(together, symbol, placement);
            left += 200;
        }
        frames().push_back(test::toFrame(together));
    }
    static std::vector<std::vector<unsigned char>>& frames() {
        static std::vector<std::vector<unsigned char>> made;
        return made;
    }

    SequenceFrames() : callback(settings) {
        settings.setScanSpeed(1);
        settings.setScanDelay(4);
        callback.setSecondChance(true);
        callback.setRepeatInView(false);
        callback.setBeeper(&beeper);
        callback.setDelivery(&delivery);
        callback.setSequenceObserver(
            [this](const SequenceCollector::Result& r) { events.push_back(r.outcome); });
    }

    void feed(const std::vector<unsigned char>& frame, double time = 0.0) {
        callback.BufferCB(time, const_cast<unsigned char*>(frame.data()), static_cast<long>(frame.size()));
    }

    ScanSettings settings{std::string{}};
    CSampleGrabberCB callback;
    test::RecordingBeeper beeper;
    test::RecordingDelivery delivery;
    std::vector<Outcome> events;
    const std::vector<unsigned char> white = test::uniformFrame(255, 255, 255);
};

// Parts shown in a shuffled order, each for a few frames with empty frames between: every new part gets
// the short part tone, none is delivered; the last delivers the whole message once with the result's
// tone, and showing the parts again while they are in view delivers nothing more.
TEST_F(SequenceFrames, ShuffledPartsDeliverTheWholeMessageOnce) {
    ASSERT_EQ(frames().size(), 4u);
    for (int round = 0; round < 2; ++round) {
        for (const int part : {2, 0, 1}) {
            feed(frames()[part]);
            feed(frames()[part]);
            feed(white);
        }
    }
    ASSERT_EQ(delivery.sent.size(), 1u);
    EXPECT_EQ(delivery.sent[0].decoded(), kMessage);
    ASSERT_TRUE(delivery.sent[0].value.sequence().has_value());
    EXPECT_TRUE(delivery.sent[0].value.sequence()->complete);
    EXPECT_EQ(delivery.sent[0].value.sequence()->parts.size(), 3u);
    EXPECT_EQ(callback.copyLastText().bytes(), kMessage);
    EXPECT_EQ(events, (std::vector<Outcome>{Outcome::NewPart, Outcome::NewPart, Outcome::Joined}));
    ASSERT_EQ(beeper.tones.size(), 3u);
    EXPECT_EQ(beeper.tones[0].frequencyHz, CSampleGrabberCB::kPartBeepFrequency);
    EXPECT_EQ(beeper.tones[1].frequencyHz, CSampleGrabberCB::kPartBeepFrequency);
    EXPECT_EQ(beeper.tones[2].frequencyHz, CSampleGrabberCB::kBeepFrequency);
}

// Every part of the sequence in one frame: the whole message at once, from that frame alone.
TEST_F(SequenceFrames, PartsInOneFrameDeliverTheWholeMessage) {
    feed(frames()[3]);
    feed(frames()[3]);
    ASSERT_EQ(delivery.sent.size(), 1u);
    EXPECT_EQ(delivery.sent[0].decoded(), kMessage);
    EXPECT_EQ(events.back(), Outcome::Joined);
}

// A part missing, or a part read more than 30 s of stream time after the one before: nothing is
// delivered, and no single part ever is.
TEST_F(SequenceFrames, MissingOrStalePartsDeliverNothing) {
    feed(frames()[0], 1.0);
    feed(frames()[2], 2.0);
    EXPECT_TRUE(delivery.sent.empty());
    EXPECT_EQ(callback.sequences().unfinished().size(), 2u);
    EXPECT_EQ(callback.copyLastText().reportedLength(), 0);

    feed(frames()[1], 32.5); // the sequence went 30 s after its last new part
    EXPECT_TRUE(delivery.sent.empty());
    EXPECT_EQ(callback.sequences().unfinished().size(), 1u);
    feed(frames()[0], 33.0);
    feed(frames()[2], 34.0);
    ASSERT_EQ(delivery.sent.size(), 1u);
    EXPECT_EQ(delivery.sent[0].decoded(), kMessage);
}

} // namespace
} // namespace kodeon
