/*
 * Feeds hand-written YUV4MPEG2 streams from memory to Y4mReader and checks what it reports. A test
 * constructs the reader on a string stream, calls readHeader() once, and only after that succeeds
 * asks readFrame() for frames until it returns End or Error. The stream's position carries over
 * from one call to the next, so headers and frame data must follow each other without gaps.
 * Refusals are checked through the text of error(), which makes the wording of those messages part
 * of what is tested.
 */
#include "tools/Y4mReader.h"

#include <gtest/gtest.h>
#include <sstream>

namespace kodeon {
namespace {

// Stands for the data of a whole frame, Y, Cb and Cr in one run. No newline follows it, since the
// next FRAME marker starts at the very next byte.
std::string planes(std::size_t size, char fill) {
    return std::string(size, fill);
}

TEST(Y4mReader, ReadsHeaderTagsAndFramesWithParameters) {
    // 5 x 3: Y 15 bytes, Cb and Cr 3 x 2 = 6 bytes each.
    std::istringstream in("YUV4MPEG2 W5 H3 F30000:1001 Ip A1:1 C420mpeg2 XYSCSS=420MPEG2 Zfuture\n"
                          "FRAME\n" +
                          planes(27, 'a') + "FRAME Ixyz Xcomment\n" + planes(27, 'b'));
    Y4mReader reader(in);
    ASSERT_TRUE(reader.readHeader()) << reader.error();
    EXPECT_EQ(reader.width(), 5);
    EXPECT_EQ(reader.height(), 3);
    EXPECT_EQ(reader.rateNumerator(), 30000);
    EXPECT_EQ(reader.rateDenominator(), 1001);
    EXPECT_EQ(reader.chroma(), "420mpeg2");
    EXPECT_EQ(reader.frameBytes(), 27u);
    std::vector<unsigned char> frame;
    ASSERT_EQ(reader.readFrame(frame), Y4mReader::Next::Frame);
    EXPECT_EQ(frame, std::vector<unsigned char>(27, 'a'));
    // The same vector is passed again, so finding only 'b' shows that the second frame replaced
    // the first instead of being appended to it.
    ASSERT_EQ(reader.readFrame(frame), Y4mReader::Next::Frame);
    EXPECT_EQ(frame, std::vector<unsigned char>(27, 'b'));
    EXPECT_EQ(reader.readFrame(frame), Y4mReader::Next::End);
    // Reaching the end does not count as a frame.
    EXPECT_EQ(reader.framesRead(), 2);
}

TEST(Y4mReader, DefaultsToFourTwoZeroAndAcceptsAnEmptyClip) {
    std::istringstream in("YUV4MPEG2 H2 W2\n");
    Y4mReader reader(in);
    ASSERT_TRUE(reader.readHeader()) << reader.error();
    EXPECT_EQ(reader.chroma(), "420jpeg");
    // 2 x 2 luma bytes plus one byte each of Cb and Cr: 4 + 1 + 1 = 6.
    EXPECT_EQ(reader.frameBytes(), 6u);
    std::vector<unsigned char> frame;
    EXPECT_EQ(reader.readFrame(frame), Y4mReader::Next::End);
}

TEST(Y4mReader, RefusesBadOrUnsupportedHeaders) {
    // The messages are matched as substrings, so an entry may give just the start. 16385 fails the
    // width check itself, while 16384 x 16384 passes both side limits and is refused for the frame
    // size. The 5000-byte tag ends in a newline, so its length is the fault, not truncation.
    const std::pair<std::string, std::string> cases[] = {
        {"", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG W2 H2\n", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2X W2 H2\n", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W2 H2", "truncated YUV4MPEG2 header"},
        {"YUV4MPEG2 W2 H2 X" + std::string(5000, 'x') + "\n", "YUV4MPEG2 header too long"},
        {"YUV4MPEG2 W2\n", "without W and H"},
        {"YUV4MPEG2 W0 H2\n", "bad YUV4MPEG2 width 'W0'"},
        {"YUV4MPEG2 W-2 H2\n", "bad YUV4MPEG2 width"},
        {"YUV4MPEG2 W16385 H2\n", "bad YUV4MPEG2 width"},
        {"YUV4MPEG2 W2 H2x\n", "bad YUV4MPEG2 height 'H2x'"},
        {"YUV4MPEG2 W2 H99999999999\n", "bad YUV4MPEG2 height"},
        {"YUV4MPEG2 W16384 H16384\n", "YUV4MPEG2 frames too large (16384 x 16384"},
        {"YUV4MPEG2 W2 H2 F30\n", "bad YUV4MPEG2 frame rate 'F30'"},
        {"YUV4MPEG2 W2 H2 F30:0\n", "bad YUV4MPEG2 frame rate"},
        {"YUV4MPEG2 W2 H2 Iq\n", "bad YUV4MPEG2 interlacing"},
        {"YUV4MPEG2 W2 H2 A1\n", "bad YUV4MPEG2 pixel aspect"},
        {"YUV4MPEG2 W2 H2 C422\n", "unsupported YUV4MPEG2 chroma mode 'C422'"},
        {"YUV4MPEG2 W2 H2 C444\n", "unsupported YUV4MPEG2 chroma mode 'C444'"},
        {"YUV4MPEG2 W2 H2 Cmono\n", "unsupported YUV4MPEG2 chroma mode 'Cmono'"},
        {"YUV4MPEG2 W2 H2 C420p10\n", "unsupported YUV4MPEG2 chroma mode 'C420p10'"},
    };
    for (const auto& [stream, message] : cases) {
        std::istringstream in(stream);
        Y4mReader reader(in);
        EXPECT_FALSE(reader.readHeader()) << stream.substr(0, 40);
        EXPECT_NE(reader.error().find(message), std::string::npos)
            << stream.substr(0, 40) << " -> " << reader.error();
    }
}

TEST(Y4mReader, ReportsTruncatedAndMalformedFrames) {
    const std::string header = "YUV4MPEG2 W2 H2 F25:1\n";
    // Frames are numbered from 0, so a fault after one good frame names frame 1. A stray newline
    // after the data counts as a header line without the marker.
    const std::pair<std::string, std::string> cases[] = {
        {"FRAME\n" + planes(6, 'x') + "FRAME\n" + planes(5, 'x'), "frame 1 is truncated (5 of 6 bytes)"},
        {"FRAME\n" + planes(6, 'x') + "FRAME", "frame 1: truncated frame header"},
        {"FRAME\n" + planes(6, 'x') + "FRAMES\n" + planes(6, 'x'), "frame 1: no FRAME marker"},
        {"garbage\n", "frame 0: no FRAME marker"},
        {"FRAME\n" + planes(6, 'x') + "\n", "frame 1: no FRAME marker"},
        {"FRAME " + std::string(5000, 'p') + "\n", "frame 0: frame header too long"},
    };
    for (const auto& [frames, message] : cases) {
        std::istringstream in(header + frames);
        Y4mReader reader(in);
        ASSERT_TRUE(reader.readHeader());
        std::vector<unsigned char> frame;
        Y4mReader::Next next = Y4mReader::Next::Frame;
        int good = 0;
        while ((next = reader.readFrame(frame)) == Y4mReader::Next::Frame) {
            ++good;
        }
        EXPECT_EQ(next, Y4mReader::Next::Error) << message;
        // Compared whole, unlike the header messages, so the frame number and byte counts must
        // match too.
        EXPECT_EQ(reader.error(), message);
        // The frame that failed is not counted.
        EXPECT_EQ(good, reader.framesRead());
    }

    // The largest frames accepted, announced by a header the file does not live up to.
    std::istringstream in("YUV4MPEG2 W8192 H8192\nFRAME\n" + planes(10, 'x'));
    Y4mReader reader(in);
    ASSERT_TRUE(reader.readHeader()) << reader.error();
    std::vector<unsigned char> frame;
    EXPECT_EQ(reader.readFrame(frame), Y4mReader::Next::Error);
    // 8192 x 8192 = 67108864 luma bytes, and half as much again for chroma gives 100663296.
    EXPECT_EQ(reader.error(), "frame 0 is truncated (10 of 100663296 bytes)");
}

} // namespace
} // namespace kodeon
