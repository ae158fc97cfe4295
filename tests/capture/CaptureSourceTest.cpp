// Which device a camera source names, and the order devices are counted in.

#include "capture/CaptureDevices.h"
#include "capture/CaptureGraph.h"

#include <gtest/gtest.h>

namespace kodeon {
namespace {

// Builds a list entry from just what sorting and selection are tested on. Passing false for
// hasName marks a device without a readable name, which is not the same as one whose name is
// empty.
CaptureDevice device(std::string name, std::string path, bool hasName = true) {
    return CaptureDevice{std::move(name), hasName, std::move(path), {}};
}

// Plain character order would put video10 before video2, since '1' comes before '2'. The names c,
// a, b are chosen so that sorting by name would also give a different order.
TEST(CaptureDevices, AreSortedByPathWithNumbersAsNumbers) {
    std::vector<CaptureDevice> devices{device("c", "/dev/video10"), device("a", "/dev/video2"),
                                       device("b", "/dev/video0")};
    CaptureDevices::sort(devices);
    EXPECT_EQ(devices[0].path, "/dev/video0");
    EXPECT_EQ(devices[1].path, "/dev/video2");
    EXPECT_EQ(devices[2].path, "/dev/video10");
}

TEST(CaptureDevices, SelectByIndexOrName) {
    const std::vector<CaptureDevice> devices{
        device("Integrated Camera", "/dev/video0"), device("", "/dev/video2", false),
        device("USB Camera", "/dev/video4"), device("usb camera HD", "/dev/video6")};
    struct Case {
        CaptureSource source;
        std::optional<std::size_t> expected;
    };
    // The nameless device keeps its place in the count, so index 2 is still "USB Camera". "Camera"
    // finds nothing, because only the start of a name is compared, and an empty name selects
    // nothing although it is a prefix of every name.
    const Case cases[] = {
        {CaptureSource::firstCamera(), 0},
        {CaptureSource::camera(2), 2},
        {CaptureSource::camera(1), std::nullopt}, // no readable name: never bound
        {CaptureSource::camera(4), std::nullopt},
        {CaptureSource::camera(-1), std::nullopt},
        {CaptureSource::cameraNamed("usb camera HD"), 3}, // exact before prefix
        {CaptureSource::cameraNamed("usb"), 2},           // first prefix, either case
        {CaptureSource::cameraNamed("integrated"), 0},
        {CaptureSource::cameraNamed("Camera"), std::nullopt},
        {CaptureSource::cameraNamed(""), std::nullopt},
        {CaptureSource::pipeline("videotestsrc"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureDevices::select(devices, c.source), c.expected)
            << c.source.text << " " << c.source.index;
    }
    // Without devices even the first camera gives no value, rather than an index 0 that would
    // point past the list.
    EXPECT_EQ(CaptureDevices::select({}, CaptureSource::firstCamera()), std::nullopt);
}

TEST(CaptureSource, CameraArgument) {
    EXPECT_EQ(CaptureSource::fromCameraArgument("").kind, CaptureSource::Kind::FirstCamera);
    const CaptureSource two = CaptureSource::fromCameraArgument("2");
    EXPECT_EQ(two.kind, CaptureSource::Kind::CameraIndex);
    EXPECT_EQ(two.index, 2);
    // Too large for 64 bits, yet digits must still mean an index and not fall back to a name.
    EXPECT_EQ(CaptureSource::fromCameraArgument("99999999999999999999").kind,
              CaptureSource::Kind::CameraIndex);
    const CaptureSource named = CaptureSource::fromCameraArgument("USB Camera");
    EXPECT_EQ(named.kind, CaptureSource::Kind::CameraName);
    EXPECT_EQ(named.text, "USB Camera");
}

// A path is never written into the description, so no file name can change what GStreamer builds.
TEST(CaptureSource, FilePathsStayOutOfTheDescription) {
    // The '!' and the name= part are launch syntax that would add an element if the path were
    // pasted into a pipeline text.
    const std::string path = "clip.webm ! fakesink name=\"x\" location=/etc/passwd";
    EXPECT_EQ(CaptureGraph::sourceDescription(CaptureSource::file(path)).find("passwd"), std::string::npos);
}

} // namespace
} // namespace kodeon
