#include "WindowTestSupport.h"
#include "app/AddressRouter.h"
#include "app/AppStrings.h"
#include "app/CKodeonView.h"
#include "app/CLeftView.h"
#include "app/CMainFrame.h"
#include "app/CopyDataBridge.h"
#include "app/KodeonPage.h"
#include "app/PreviewWidthStore.h"
#include "app/web/ScannedTexts.h"
#include "app/web/WebService.h"
#include "platform/x11/X11WindowSystem.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace kodeon {
namespace {

using test::waitForPage;
using test::waitUntil;

// One window on a running service, its start page loaded.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        frame = std::make_unique<CMainFrame>(settings, callback, nullptr, previewWidths());
        frame->setServiceHost(service.host());
        frame->setHeldTexts(&service.heldTexts());
        frame->showOnScreen();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        frame->browserView()->navigate(AddressRouter::startPage(service.host()));
        ASSERT_TRUE(
            waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() == "/app/weben/"; }));
    }

    // The window's state file, in the test's own directory.
    PreviewWidthStore previewWidths() const {
        return PreviewWidthStore(QString::fromStdString(scratch.directory()) +
                                 QStringLiteral("state/kodeon/window-state"));
    }

    QString lookupOf(const char* encoded) const {
        return QStringLiteral("http://") + service.host() +
               QStringLiteral("/zt300/qrRouterAction.do?lan=en&ver=P131E&input=") +
               QString::fromLatin1(encoded);
    }
    // What the last "go" or received text opened, once the browser has loaded it.
    QString openedAfter(const std::function<void()>& action) {
        QSignalSpy opened(frame.get(), &CMainFrame::opened);
        action();
        EXPECT_EQ(opened.count(), 1);
        if (opened.isEmpty()) {
            return {};
        }
        const QUrl target = opened.takeFirst().at(0).toUrl();
        EXPECT_TRUE(waitForPage(*frame->browserView(), [&](const QUrl& u) { return u == target; }))
            << target.toString().toStdString();
        return QString::fromLatin1(target.toEncoded());
    }

    test::ScratchDirectory scratch;
    ScanSettings settings{scratch.directory()};
    CSampleGrabberCB callback{settings};
    WebService service;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, TitleIsExactlyKodeonInBothProperties) {
    const auto window = static_cast<unsigned long>(frame->winId());
    EXPECT_EQ(test::windowTextProperty(window, "_NET_WM_NAME"), QStringLiteral("Kodeon"));
    EXPECT_EQ(test::windowTextProperty(window, "WM_NAME"), QStringLiteral("Kodeon"));
}

TEST_F(MainFrameTest, FillsTheScreenWithoutAWindowManagerAndStartsThePreviewAt160) {
    const QRect available = frame->screen()->availableGeometry();
    EXPECT_EQ(frame->frameGeometry().size(), available.size());
    EXPECT_EQ(frame->leftView()->width(), 160);
    EXPECT_GT(frame->browserView()->width(), 160);
}

// Drags the splitter's handle with the mouse so that the preview pane becomes `width` wide.
void dragSplitterTo(QSplitter& splitter, int width) {
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    const QPoint from = handle->mapToGlobal(grip);
    const QPoint to = splitter.mapToGlobal(QPoint(width + grip.x(), splitter.height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(handle->mapFromGlobal(to)), QPointF(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(handle->mapFromGlobal(to)), QPointF(to),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

// The first start has the 160-pixel pane; a drag is remembered in the state file (never in the settings
// file) and is where the next start begins; the preview-width command switches between it and 640.
TEST_F(MainFrameTest, PreviewWidthIsRememberedFromADragAndSwitchesWithTheCameraWidth) {
    EXPECT_EQ(frame->leftView()->width(), CMainFrame::kInitialPreviewWidth);
    dragSplitterTo(*frame->splitter(), 300);
    EXPECT_EQ(frame->leftView()->width(), 300);
    EXPECT_EQ(frame->rememberedPreviewWidth(), 300);
    EXPECT_TRUE(waitUntil([&] { return previewWidths().load() == 300; }));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settings.configFilePath())));

    QAction* toggle = frame->action(CMainFrame::kIdPreviewWidth);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::Key_F7));
    for (const int expected : {CMainFrame::kCameraPreviewWidth, 300, CMainFrame::kCameraPreviewWidth}) {
        toggle->trigger();
        EXPECT_EQ(frame->leftView()->width(), expected);
    }
    // The command itself is not a drag: the remembered width stays.
    EXPECT_EQ(previewWidths().load(), 300);

    frame.reset();
    CMainFrame again(settings, callback, nullptr, previewWidths());
    again.showOnScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.leftView()->width(), 300);
    again.action(CMainFrame::kIdPreviewWidth)->trigger();
    EXPECT_EQ(again.leftView()->width(), CMainFrame::kCameraPreviewWidth);
}

// The state file: a width it holds, nothing for what it does not; written whole.
TEST(PreviewWidthStoreTest, ReadsOnlyAUsableWidth) {
    test::ScratchDirectory scratch;
    const QString path = QString::fromStdString(scratch.directory()) + QStringLiteral("kodeon/window-state");
    const PreviewWidthStore store(path);
    EXPECT_EQ(store.load(), std::nullopt);
    ASSERT_TRUE(store.save(480));
    EXPECT_EQ(store.load(), 480);
    struct Case {
        const char* content;
        std::optional<int> width;
    };
    const Case cases[] = {
        {"previewWidth=300\n", 300},          {"other=1\n  previewWidth=250  \n", 250},
        {"previewWidth=5\n", std::nullopt},   {"previewWidth=999999\n", std::nullopt},
        {"previewWidth=abc\n", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(store.load(), c.width) << c.content;
    }
    EXPECT_FALSE(store.save(0));
}

TEST(PreviewWidthStoreTest, LivesUnderTheStateDirectory) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    EXPECT_EQ(PreviewWidthStore::defaultPath(), QStringLiteral("/somewhere/state/kodeon/window-state"));
    qputenv("XDG_STATE_HOME", "relative/state"); // not absolute: ignored
    EXPECT_EQ(PreviewWidthStore::defaultPath(),
              QDir::homePath() + QStringLiteral("/.local/state/kodeon/window-state"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(PreviewWidthStore::defaultPath(),
              QDir::homePath() + QStringLiteral("/.local/state/kodeon/window-state"));
    if (!saved.isNull()) {
        qputenv("XDG_STATE_HOME", saved);
    }
}

// A received text ends at its first NUL and is otherwise kept whole (it was once cut at 299 bytes).
TEST_F(MainFrameTest, ReceivedTextEndsAtItsFirstNulAndIsKeptWhole) {
    struct Case {
        QByteArray data;
        QString address;
        QByteArray encoded;
    };
    const Case cases[] = {
        {QByteArray("AB\0\0\0", 5), QStringLiteral("AB"), "AB"},
        {QByteArray(400, 'A'), QString(400, u'A'), QByteArray(400, 'A')},
        // The longest numeric symbol: digits need no escape, so its lookup address fits.
        {QByteArray(7089, '7'), QString(7089, u'7'), QByteArray(7089, '7')},
        {QByteArray("A\0B", 3), QStringLiteral("A"), "A"},
        {QByteArray(), QString(), ""},
    };
    for (const Case& c : cases) {
        const QString opened = openedAfter([&] { frame->receiveCopyData(c.data); });
        EXPECT_EQ(frame->addressEdit()->text(), c.address);
        EXPECT_EQ(opened, lookupOf(c.encoded.constData()));
    }
}

TEST_F(MainFrameTest, CopyDataMessageToTheWindowIsShownByItsSegmentMapAndAnswered) {
    CopyDataBridge bridge(*frame);
    X11WindowSystem windows;
    const WindowId target = windows.findTopLevelWindow("Kodeon");
    ASSERT_EQ(target, static_cast<WindowId>(frame->winId()));
    // A Chinese segment whose GB 2312 pairs are also valid CP932 (half-width kana, which a guess would
    // show), then the three NULs delivery sends.
    const std::string bytes("\xd6\xd0\xce\xc4\0\0\0", 7);
    const CopyDataSegment chinese{static_cast<std::uint32_t>(SegmentMode::Chinese), 0, 4, -1};
    SendResult result = SendResult::NoWindow;
    std::thread sender([&] {
        result = windows.sendCopyData(target, bytes, std::chrono::seconds(5), {&chinese, 1});
    });
    const bool shown = waitUntil([&] { return frame->addressEdit()->text() == QStringLiteral("中文"); });
    sender.join();
    EXPECT_TRUE(shown) << frame->addressEdit()->text().toStdString();
    EXPECT_EQ(result, SendResult::Delivered);
    EXPECT_EQ(frame->addressBytes(), QByteArray("\xd6\xd0\xce\xc4"));
}

// Bytes this run accepted as a scan are shown as that scan reads: UTF-16 text needs the symbol's own bytes,
// which the message does not carry (its delivered bytes have spaces for the zero high bytes).
TEST_F(MainFrameTest, CopyDataOfAnAcceptedScanIsShownAsTheScanReads) {
    const std::string delivered(" A \xE9");
    ScannedTexts scanned;
    scanned.add(
        DecodedText(delivered, 7, {{SegmentMode::Byte, 0, 4, 0, 4, 25}}, std::string("\0A\0\xE9", 4)));
    CopyDataBridge bridge(*frame, &scanned);
    X11WindowSystem windows;
    const WindowId target = windows.findTopLevelWindow("Kodeon");
    ASSERT_EQ(target, static_cast<WindowId>(frame->winId()));
    const CopyDataSegment utf16{static_cast<std::uint32_t>(SegmentMode::Byte), 0, 4, 25};
    SendResult result = SendResult::NoWindow;
    std::thread sender([&] {
        result = windows.sendCopyData(target, delivered + std::string(3, '\0'), std::chrono::seconds(5),
                                      {&utf16, 1});
    });
    const bool shown = waitUntil([&] { return frame->addressEdit()->text() == QStringLiteral("A\u00E9"); });
    sender.join();
    EXPECT_TRUE(shown) << frame->addressEdit()->text().toStdString();
    EXPECT_EQ(result, SendResult::Delivered);
    EXPECT_EQ(frame->addressBytes(), QByteArray::fromStdString(delivered));
}

TEST_F(MainFrameTest, GoOpensTheBytesUntilTheUserEditsTheAddress) {
    // Shift JIS bytes are shown as text, but the lookup gets the bytes themselves.
    frame->setAddressBytes(QByteArray("\x83\x65\x83\x58\x83\x67"));
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("テスト"));
    EXPECT_EQ(openedAfter([&] { frame->command(IdGo); }), lookupOf("%83e%83X%83g"));

    // Once edited, the address is the edit's own text (UTF-8); Return acts as "go".
    frame->addressEdit()->setFocus();
    QTest::keyClick(frame->addressEdit(), Qt::Key_End);
    QTest::keyClicks(frame->addressEdit(), QStringLiteral("!"));
    EXPECT_EQ(openedAfter([&] { QTest::keyClick(frame->addressEdit(), Qt::Key_Return); }),
              lookupOf("%E3%83%86%E3%82%B9%E3%83%88%21"));

    // A web address typed in opens as it stands.
    frame->addressEdit()->setText(lookupOf("typed"));
    EXPECT_EQ(openedAfter([&] { frame->command(IdGo); }), lookupOf("typed"));
}

// Runs a script in the pane's page and waits for its result.
QVariant pageValue(QWebEngineView& view, const QString& script) {
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; })) << script.toStdString();
    return result;
}

// When the pane moves on by itself, the address bar shows the page's text or address, not the last
// scanned text; the bytes of a lookup page's text stay exact for "go".
TEST_F(MainFrameTest, AddressBarFollowsThePaneUnlessTheUserIsEditingIt) {
    const QString start = QStringLiteral("http://") + service.host() + QStringLiteral("/app/weben/");
    const QByteArray shiftJis("\x83\x65\x83\x58\x83\x67"); // テスト
    openedAfter([&] { frame->receiveCopyData("first text"); });
    openedAfter([&] { frame->receiveCopyData(shiftJis); });
    // Moves the pane and waits for the page, an error page (404) too.
    const auto after = [&](const std::function<void()>& move, const QString& path) {
        bool finished = false;
        const auto connection = QObject::connect(frame->browserView(), &QWebEngineView::loadFinished, [&] {
            finished = frame->browserView()->url().path() == path;
        });
        move();
        EXPECT_TRUE(waitUntil([&] { return finished; })) << path.toStdString();
        QObject::disconnect(connection);
    };
    const QString lookupPath = QStringLiteral("/zt300/qrRouterAction.do");
    after([&] { frame->browserView()->back(); }, lookupPath);
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("first text"));
    after([&] { frame->browserView()->back(); }, QStringLiteral("/app/weben/"));
    EXPECT_EQ(frame->addressEdit()->text(), start);
    EXPECT_EQ(frame->addressBytes(), start.toLatin1());
    after([&] { frame->browserView()->forward(); }, lookupPath);
    after([&] { frame->browserView()->forward(); }, lookupPath);
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("テスト"));
    EXPECT_EQ(frame->addressBytes(), shiftJis);

    // The start page's own look-up field: the text looked up, as UTF-8 bytes.
    after([&] { frame->browserView()->navigate(QUrl(start)); }, QStringLiteral("/app/weben/"));
    after(
        [&] {
            pageValue(*frame->browserView(),
                      QStringLiteral("document.querySelector('form.lookup input[name=input]').value ="
                                     " 'two words + é'; document.querySelector('form.lookup').submit(); 1"));
        },
        lookupPath);
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("two words + é"));
    EXPECT_EQ(frame->addressBytes(), QByteArray("two words + \xC3\xA9"));

    // A page that is no text's: its address. A link on it: the next page's address.
    const QString missing = QStringLiteral("http://") + service.host() + QStringLiteral("/missing");
    after([&] { frame->browserView()->navigate(QUrl(missing)); }, QStringLiteral("/missing"));
    EXPECT_EQ(frame->addressEdit()->text(), missing);
    after(
        [&] {
            pageValue(*frame->browserView(), QStringLiteral("document.querySelector('a.button').click(); 1"));
        },
        QStringLiteral("/app/weben/"));
    EXPECT_EQ(frame->addressEdit()->text(), start);

    // While the user edits the address, the pane's moves leave it alone; "go" opens what was typed.
    frame->addressEdit()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return frame->addressEdit()->hasFocus(); }));
    QTest::keyClick(frame->addressEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(frame->addressEdit(), QStringLiteral("typed"));
    after([&] { frame->browserView()->navigate(AddressRouter::lookupPage(service.host(), "elsewhere")); },
          lookupPath);
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("typed"));
    EXPECT_EQ(openedAfter([&] { QTest::keyClick(frame->addressEdit(), Qt::Key_Return); }), lookupOf("typed"));
    EXPECT_EQ(frame->addressEdit()->text(), QStringLiteral("typed"));
}

TEST_F(MainFrameTest, ScanToggleCaptionNamesTheNextActionWhicheverPaneIsActive) {
    EXPECT_EQ(frame->scanButton()->text(), QStringLiteral("scan - OFF"));
    frame->scanButton()->click();
    EXPECT_EQ(frame->scanButton()->text(), QStringLiteral("scan - ON"));
    EXPECT_FALSE(frame->leftView()->isScanning());
    // The menu's toggle with the preview pane active still goes through the frame.
    frame->leftView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return frame->activeView() == frame->leftView(); }));
    frame->action(IdScanToggle)->trigger();
    EXPECT_EQ(frame->scanButton()->text(), QStringLiteral("scan - OFF"));
    EXPECT_TRUE(frame->isScanning());
    EXPECT_TRUE(frame->leftView()->isScanning());
    EXPECT_TRUE(frame->action(IdScanToggle)->isChecked());
}

TEST_F(MainFrameTest, HistoryActsOnTheBrowserOnlyWhenItIsTheActiveView) {
    frame->receiveCopyData("page two");
    ASSERT_TRUE(waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() != "/app/weben/"; }));

    // The preview pane is active: "->" moves to the other pane and leaves the history alone.
    frame->leftView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return frame->activeView() == frame->leftView(); }));
    frame->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
    EXPECT_EQ(frame->activeView(), frame->browserView());
    QTest::qWait(200);
    EXPECT_NE(frame->browserView()->url().path(), QStringLiteral("/app/weben/"));

    // Now the browser pane is active: "->" goes back to the start page, Shift+F6 forward again, F6 back.
    frame->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
    EXPECT_TRUE(waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() == "/app/weben/"; }));
    QTest::keyClick(frame->windowHandle(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() != "/app/weben/"; }));
    QTest::keyClick(frame->windowHandle(), Qt::Key_F6);
    EXPECT_TRUE(waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() == "/app/weben/"; }));
    frame->findChild<QPushButton*>(QStringLiteral("forwardButton"))->click();
    EXPECT_TRUE(waitForPage(*frame->browserView(), [](const QUrl& u) { return u.path() != "/app/weben/"; }));
}

TEST_F(MainFrameTest, BrowserRefusesLocalFilesScriptAndInlineData) {
    QSignalSpy title(frame->browserView(), &QWebEngineView::titleChanged);
    const QUrl start = frame->browserView()->url();
    // Straight to the page, past "go" and the view's own check.
    for (const char* address : {"file:///etc/hostname", "data:text/html,<title>owned</title>"}) {
        frame->browserView()->page()->load(QUrl(QString::fromLatin1(address)));
        QTest::qWait(300);
        EXPECT_EQ(frame->browserView()->url(), start) << address;
    }
    frame->browserView()->navigate(QUrl(QStringLiteral("javascript:document.title='owned'")));
    QTest::qWait(300);
    EXPECT_NE(frame->browserView()->title(), QStringLiteral("owned"));
}

// Receives what the program hands to the desktop (in place of the user's mail, telephone or message program).
class DesktopHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Clicks the middle of the page element that selector finds, as the user's mouse would.
bool clickElement(QWebEngineView& view, const QString& selector) {
    QPoint centre;
    bool measured = false;
    view.page()->runJavaScript(
        QStringLiteral("(() => { const r = document.querySelector('%1').getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
            .arg(selector),
        [&](const QVariant& v) {
            const QVariantList xy = v.toList();
            if (xy.size() == 2) {
                centre = QPoint(static_cast<int>(xy[0].toDouble()), static_cast<int>(xy[1].toDouble()));
                measured = true;
            }
        });
    if (!waitUntil([&] { return measured; }) || view.focusProxy() == nullptr) {
        return false;
    }
    QTest::mouseClick(view.focusProxy(), Qt::LeftButton, Qt::NoModifier, centre);
    return true;
}

TEST_F(MainFrameTest, CallAndWriteActionsGoToTheDesktopOnlyWhenClicked) {
    DesktopHandler handler;
    for (const char* scheme : {"tel", "mailto", "sms", "ssh"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &handler, "open");
    }
    struct Case {
        const char* text;
        const char* href; // the action's link the click hands on
    };
    for (const Case c : {Case{"tel:+15551234567", "tel:+15551234567"},
                         Case{"mailto:lab@kodeon.example", "mailto:lab@kodeon.example"}}) {
        frame->setAddressBytes(QByteArray(c.text));
        const QString lookup = openedAfter([&] { frame->command(IdGo); });
        handler.opened.clear();
        // A page's script cannot hand a link on: no click, nothing opened.
        frame->browserView()->page()->runJavaScript(
            QStringLiteral("document.querySelector('a.button.primary').click()"));
        QTest::qWait(500);
        EXPECT_TRUE(handler.opened.isEmpty()) << c.text;
        // The user's click does, and the pane keeps its page.
        ASSERT_TRUE(clickElement(*frame->browserView(), QStringLiteral("a.button.primary"))) << c.text;
        EXPECT_TRUE(waitUntil([&] { return !handler.opened.isEmpty(); })) << c.text;
        ASSERT_EQ(handler.opened.size(), 1) << c.text;
        EXPECT_EQ(handler.opened.front().toString().toStdString(), c.href);
        EXPECT_EQ(QString::fromLatin1(frame->browserView()->url().toEncoded()), lookup) << c.text;
    }
    for (const char* scheme : {"tel", "mailto", "sms", "ssh"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

// A page of another site (a scanned address) cannot start the desktop's handler of any other scheme, not
// even on the user's click; its mail link still goes to the mail program.
TEST_F(MainFrameTest, OtherSitesLinksOfOtherSchemesStartNothing) {
    httplib::Server site;
    site.set_keep_alive_max_count(1); // one request a connection: stopping waits for no idle one
    site.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<!doctype html><title>elsewhere</title><body style='margin:0'>"
            "<a id='ssh' href='ssh://host.example/' style='display:block;height:60px'>ssh</a>"
            "<a id='mail' href='mailto:x@host.example' style='display:block;height:60px'>mail</a>",
            "text/html");
    });
    const int port = site.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { site.listen_after_bind(); });
    DesktopHandler handler;
    for (const char* scheme : {"ssh", "mailto"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &handler, "open");
    }
    const QUrl page(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    frame->browserView()->navigate(page);
    EXPECT_TRUE(waitForPage(*frame->browserView(), [&](const QUrl& u) { return u == page; }));
    EXPECT_TRUE(clickElement(*frame->browserView(), QStringLiteral("#ssh")));
    QTest::qWait(800);
    EXPECT_TRUE(handler.opened.isEmpty());
    EXPECT_TRUE(clickElement(*frame->browserView(), QStringLiteral("#mail")));
    EXPECT_TRUE(waitUntil([&] { return !handler.opened.isEmpty(); }));
    ASSERT_EQ(handler.opened.size(), 1);
    EXPECT_EQ(handler.opened.front().toString().toStdString(), "mailto:x@host.example");
    for (const char* scheme : {"ssh", "mailto"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    site.stop();
    serving.join();
}

TEST(KodeonPageSchemes, OnlyTheWebAndTheDesktopsThreeGoAhead) {
    struct Case {
        const char* url;
        bool allowed;
        bool desktop;
    };
    for (const Case c : {Case{"https://kodeon.example/", true, false}, Case{"HTTP://x/", true, false},
                         Case{"about:blank", true, false}, Case{"tel:+1555", true, true},
                         Case{"MAILTO:a@b.example", true, true}, Case{"sms:+1555?body=hi", true, true},
                         Case{"file:///etc/passwd", false, false}, Case{"javascript:alert(1)", false, false},
                         Case{"data:text/html,x", false, false}, Case{"ssh://host/", false, false},
                         Case{"vscode://file/x", false, false}, Case{"ftp://host/", false, false}}) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(KodeonPage::isAllowed(url), c.allowed) << c.url;
        EXPECT_EQ(KodeonPage::isDesktopScheme(url), c.desktop) << c.url;
    }
}

// Pictures of the window for people to look at (and for the README), written into the build folder.
TEST_F(MainFrameTest, ScreenshotsOfTheStartPageAndALookupPage) {
    const auto save = [&](const char* name) {
        // Let the pane paint what it loaded.
        QTest::qWait(500);
        const QString path = QStringLiteral(KODEON_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
        EXPECT_TRUE(frame->grab().save(path)) << path.toStdString();
    };
    save("main-window-start.png");
    frame->setAddressBytes(QByteArray("WIFI:T:WPA;S:Kodeon Lab;P:secret;;"));
    openedAfter([&] { frame->command(IdGo); });
    save("main-window-lookup.png");
}

} // namespace
} // namespace kodeon

#include "MainFrameTest.moc"
