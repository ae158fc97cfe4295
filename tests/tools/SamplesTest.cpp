// The committed samples are readable by kodeon-scan's loaders and agree with expected.txt.

#include "tools/StillImage.h"
#include "tools/Y4mReader.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>

namespace kodeon {
namespace {

const std::string kSamples = KODEON_SAMPLES_DIR;

TEST(Samples, EveryListedFileLoads) {
    std::ifstream list(kSamples + "/expected.txt");
    ASSERT_TRUE(list) << kSamples;
    std::set<std::string> files;
    int clipResults = 0;
    int lastClipFrame = -1;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string file;
        int frame = -1;
        std::string hex;
        std::getline(fields, file, '\t');
        fields >> frame >> hex;
        ASSERT_FALSE(hex.empty()) << line;
        EXPECT_TRUE(hex == "-" || hex.size() % 2 == 0) << line;
        if (file.ends_with(".y4m")) {
            ++clipResults;
            lastClipFrame = std::max(lastClipFrame, frame);
        } else {
            EXPECT_EQ(frame, 0) << line;
        }
        files.insert(file);
    }
    EXPECT_GE(files.size(), 6u);
    EXPECT_GE(clipResults, 2);
    for (const std::string& file : files) {
        std::ifstream in(kSamples + "/" + file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        if (file.ends_with(".y4m")) {
            Y4mReader reader(in);
            ASSERT_TRUE(reader.readHeader()) << file << ": " << reader.error();
            std::vector<unsigned char> planes;
            Y4mReader::Next next;
            while ((next = reader.readFrame(planes)) == Y4mReader::Next::Frame) {
            }
            EXPECT_EQ(next, Y4mReader::Next::End) << file << ": " << reader.error();
            EXPECT_GT(reader.framesRead(), lastClipFrame) << file;
        } else {
            const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
            EXPECT_LT(bytes.size(), 64u * 1024) << file << " is meant to stay small";
            std::string error;
            EXPECT_TRUE(StillImage::decode(bytes, error)) << file << ": " << error;
        }
    }
}

} // namespace
} // namespace kodeon
