// The frame size limit on caps: sizes beyond 8192 x 4320 (or 4320 x 8192 upright) are cut away, smaller
// ones and the other fields kept.

#include "capture/FrameSizeLimit.h"

#include "platform/gstreamer/GstRuntime.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace kodeon {
namespace {

TEST(FrameSizeLimit, CutsCapsToTheLargestFrames) {
    // GStreamer has to be initialised before the caps functions below may be called.
    ASSERT_TRUE(GstRuntime::ensure());
    struct Case {
        const char* offered;
        const char* expected; // "" for empty caps
    };
    // Each side is limited, not the area: 8193 x 100 is refused although it has few pixels. 8192 x
    // 4321 fits neither orientation. With height 5000 only the upright limit applies, so the width
    // range ends at 4320, and of the list {640,16384} only 640 is left.
    const Case cases[] = {
        {"video/x-raw,format=BGR,width=640,height=480", "video/x-raw,format=BGR,width=640,height=480"},
        {"video/x-raw,width=3840,height=2160;image/jpeg,width=1920,height=1080",
         "video/x-raw,width=3840,height=2160;image/jpeg,width=1920,height=1080"},
        {"video/x-raw,width=8192,height=4320", "video/x-raw,width=8192,height=4320"},
        {"video/x-raw,width=4320,height=8192", "video/x-raw,width=4320,height=8192"},
        {"video/x-raw,width=16384,height=16384", ""},
        {"video/x-raw,width=8193,height=100", ""},
        {"video/x-raw,width=8192,height=4321", ""},
        // Ranges are cut, lying and upright.
        {"video/x-raw,format=I420", "video/x-raw,format=I420,width=[1,8192],height=[1,4320];"
                                    "video/x-raw,format=I420,width=[1,4320],height=[1,8192]"},
        {"video/x-raw,width=[1,20000],height=5000", "video/x-raw,width=[1,4320],height=5000"},
        {"video/x-raw(memory:SystemMemory),width={640,16384},height=480",
         "video/x-raw(memory:SystemMemory),width=640,height=480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        GstCaps* offered = gst_caps_from_string(c.offered);
        ASSERT_NE(offered, nullptr);
        GstCaps* expected = *c.expected != '\0' ? gst_caps_from_string(c.expected) : gst_caps_new_empty();
        // The result is a reference of its own, and the offered caps still belong to the caller,
        // so both are released below.
        GstCaps* cut = FrameSizeLimit::cut(offered);
        gchar* text = gst_caps_to_string(cut);
        // Compares the sets of formats the caps describe, not their text, so the order of fields
        // does not matter. The text serves only the failure message and must be freed after this
        // line.
        EXPECT_TRUE(gst_caps_is_equal(cut, expected)) << text;
        g_free(text);
        gst_caps_unref(cut);
        gst_caps_unref(expected);
        gst_caps_unref(offered);
    }
}

} // namespace
} // namespace kodeon
