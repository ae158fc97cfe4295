#include "WindowTestSupport.h"
#include "app/AppStrings.h"
#include "app/CLeftView.h"
#include "capture/CaptureGraph.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QtTest/QTest>
#include <gtest/gtest.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace kodeon {
namespace {

using test::waitUntil;

// The preview pane shows the graph's build messages (here recorded instead of a message box), the failed
// step's with GStreamer's reason, which startFailure() keeps; it shows none for a missing camera; toggling
// with no graph changes only the flag.
TEST(LeftViewTest, ShowsBuildMessagesWithTheirReasonButNoneForAMissingCamera) {
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    struct Case {
        CaptureSource source;
        int result; // -1: any failure
        QStringList messages;
        QString reasonHolds; // a piece of GStreamer's reason; empty: no reason
    };
    const Case cases[] = {
        {CaptureSource::camera(99), 1, {}, {}},
        {CaptureSource::pipeline("audiotestsrc"),
         -1,
         {QString::fromLatin1(CaptureGraph::kCannotBuild.data())},
         QStringLiteral("link")},
        {CaptureSource::pipeline("nosuchsourceelement"),
         -1,
         {QString::fromLatin1(CaptureGraph::kCannotBuild.data())},
         QStringLiteral("nosuchsourceelement")},
    };
    for (const Case& c : cases) {
        CLeftView view(callback);
        view.resize(160, 120);
        view.show();
        QStringList shown;
        QStringList reasons;
        view.setMessageSink([&](const QString& text, const QString& reason) {
            shown << text;
            reasons << reason;
        });
        const int result = view.buildGraph(c.source);
        if (c.result >= 0) {
            EXPECT_EQ(result, c.result);
            EXPECT_TRUE(view.startFailure().isEmpty());
        } else {
            EXPECT_NE(result, 0);
            EXPECT_NE(result, 1);
            ASSERT_EQ(reasons.size(), 1);
            EXPECT_TRUE(reasons.back().contains(c.reasonHolds)) << reasons.back().toStdString();
            EXPECT_EQ(view.startFailure(), reasons.back());
        }
        EXPECT_EQ(shown, c.messages);
        view.toggleScanning();
        EXPECT_FALSE(view.isScanning());
    }
}

// The box of a graph that cannot be built warns, names the reason and is wide enough for its title.
TEST(LeftViewTest, BuildFailureBoxWarnsWithTheReasonAndItsWholeTitle) {
    // A reason that quotes a source description with markup in it.
    const QString reason = QStringLiteral("no element \"<b>nosuchsourceelement</b>\"");
    const auto box =
        CLeftView::makeMessageBox(nullptr, QString::fromLatin1(CaptureGraph::kCannotBuild.data()), reason);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), applicationTitle());
    EXPECT_EQ(box->informativeText(), reason);
    const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_GT(box->width(), box->fontMetrics().horizontalAdvance(applicationTitle()) + 100);
    box->close();
}

// The size of the pane's first child window (the one the picture is drawn in), or an empty size.
QSize pictureWindowSize(const QWidget& pane) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    QSize size;
    if (XQueryTree(display, static_cast<Window>(pane.winId()), &root, &parent, &children, &count) != 0 &&
        count > 0) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[0], &attributes) != 0) {
            size = QSize(attributes.width, attributes.height);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    XCloseDisplay(display);
    return size;
}

// The picture follows every change of the pane's size, also when the splitter it sits in moves.
TEST(LeftViewTest, PictureFollowsThePaneThroughTheSplitter) {
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    QSplitter splitter(Qt::Horizontal);
    auto* view = new CLeftView(callback, &splitter);
    splitter.addWidget(view);
    splitter.addWidget(new QWidget(&splitter));
    splitter.resize(1000, 600);
    splitter.setSizes({160, 840});
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    // A source of the camera's own size (a bare test source would take the window's shape).
    ASSERT_EQ(view->buildGraph(
                  CaptureSource::pipeline("videotestsrc is-live=true ! video/x-raw,width=640,height=480")),
              0);
    // The pane is taller than a 4:3 picture of its width: the picture takes the whole width.
    for (const int width : {160, 640, 300}) {
        splitter.setSizes({width, 1000 - width});
        const auto fitted = [&] { return QSize(view->width(), view->width() * 3 / 4); };
        EXPECT_TRUE(waitUntil([&] { return pictureWindowSize(*view) == fitted(); }))
            << width << ": " << pictureWindowSize(*view).width() << " x " << pictureWindowSize(*view).height()
            << " in " << view->width() << " x " << view->height();
        EXPECT_NEAR(view->width(), width, splitter.handleWidth());
    }
    view->teardownGraph();
}

} // namespace
} // namespace kodeon
