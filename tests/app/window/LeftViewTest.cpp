#include "WindowTestSupport.h"
#include "app/CLeftView.h"
#include "capture/CaptureGraph.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace kodeon {
namespace {

// The preview pane shows the graph's build messages (here recorded instead of a message box) and shows
// none for a missing camera; toggling with no graph changes only the flag.
TEST(LeftViewTest, ShowsBuildMessagesButNoneForAMissingCamera) {
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    struct Case {
        CaptureSource source;
        int result;
        QStringList messages;
    };
    const Case cases[] = {
        {CaptureSource::camera(99), 1, {}},
        {CaptureSource::pipeline("audiotestsrc"),
         -1,
         {QString::fromLatin1(CaptureGraph::kCannotBuild.data())}},
    };
    for (const Case& c : cases) {
        CLeftView view(callback);
        view.resize(160, 120);
        view.show();
        QStringList shown;
        view.setMessageSink([&](const QString& text) { shown << text; });
        const int result = view.buildGraph(c.source);
        if (c.result >= 0) {
            EXPECT_EQ(result, c.result);
        } else {
            EXPECT_NE(result, 0);
            EXPECT_NE(result, 1);
        }
        EXPECT_EQ(shown, c.messages);
        view.toggleScanning();
        EXPECT_FALSE(view.isScanning());
    }
}

} // namespace
} // namespace kodeon
