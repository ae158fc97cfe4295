#include "app/CKodeonApp.h"

#include "app/AddressRouter.h"
#include "app/CKodeonView.h"
#include "app/CLeftView.h"
#include "app/CMainFrame.h"
#include "app/CopyDataBridge.h"
#include "app/SequenceStatus.h"
#include "app/TypingStatus.h"
#include "app/web/ScannedTexts.h"
#include "app/web/WebService.h"
#include "capture/CaptureSource.h"
#include "delivery/TextConverter.h"
#include "delivery/WindowDelivery.h"
#include "platform/WindowSystem.h"
#include "platform/desktop/DesktopWindowSystem.h"
#if KODEON_HAVE_PORTAL
#include "platform/portal/PortalKeyboard.h"
#endif
#include "platform/gstreamer/GstBeeper.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ReadOnlySettings.h"
#include "settings/ScanSettings.h"
#include "settings/Vocabulary.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTime>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace kodeon {

namespace {

CaptureSource captureSource(const StartOptions& options) {
    switch (options.source) {
    case StartOptions::Source::FirstCamera:
        break;
    case StartOptions::Source::CameraIndex:
        return CaptureSource::camera(options.cameraIndex);
    case StartOptions::Source::CameraName:
        return CaptureSource::cameraNamed(options.sourceText);
    case StartOptions::Source::Pipeline:
        return CaptureSource::pipeline(options.sourceText);
    }
    return CaptureSource::firstCamera();
}

} // namespace

StartPageStatus CKodeonApp::startPageStatus() const {
    StartPageStatus status;
    // The failure is known before its message box goes out, while buildGraph has not returned yet.
    const QString failure = frame ? frame->leftView()->startFailure() : QString();
    switch (failure.isEmpty() ? captureResult_ : -1) {
    case 0: {
        const CLeftView* left = frame ? frame->leftView() : nullptr;
        status.cameraRunning = left != nullptr && left->isCapturing();
        if (status.cameraRunning) {
            status.camera = tr("Running");
        } else if (left == nullptr || !left->hasGraph()) {
            status.camera = tr("Stopped");
        } else {
            // A clip or finite source that came to its end, or a camera that failed after its start: the
            // page says so and does not invite to hold a code in front of it.
            status.camera = left->endDetail().isEmpty() ? tr("The source has ended")
                                                        : tr("Camera stopped: %1").arg(left->endDetail());
        }
        break;
    }
    case 1:
        status.camera = tr("No camera found");
        break;
    default:
        status.camera = failure.isEmpty() ? tr("The camera could not be started")
                                          : tr("Camera could not be started: %1").arg(failure);
        break;
    }
    if (settings.getInputMode() == MODE_INPUT_WINMESSAGE) {
        status.deliveryMode = tr("One message to the receiving window");
    } else {
        const int suffix = settings.getDataMode();
        status.deliveryMode = suffix == CONF_DATAMODE_TAB ? tr("Typed into the receiving window, then Tab")
                              : suffix == CONF_DATAMODE_ENTER
                                  ? tr("Typed into the receiving window, then Enter")
                                  : tr("Typed into the receiving window");
    }
    status.receivingWindow = settings.getReceiveMode() == CONF_RECEIVEMODE_APP
                                 ? QString::fromStdString(settings.getReceiveAppName())
                                 : tr("The window in front");
    if (settings.getReceiveMode() == CONF_RECEIVEMODE_APP && nativeTyping &&
        nativeTyping->nativeWindowsUnlisted()) {
        // GNOME and KDE list no native Wayland windows to other programs: only an XWayland window is found.
        status.receivingWindow += tr(" (only XWayland programs are found by their title on this desktop)");
    }
    if (frame) {
        status.scanning = frame->isScanning();
    }
    return status;
}

CKodeonApp::CKodeonApp(ScanSettings& settings, CSampleGrabberCB& callback, StartOptions options)
    : settings(settings), callback(callback), options(std::move(options)) {}

CKodeonApp::~CKodeonApp() {
    // No accepted result is handed to this object once it goes (results still queued are dropped with it).
    callback.setAcceptedObserver(nullptr);
    callback.setSequenceObserver(nullptr);
    // Frames stop before the window and delivery go.
    if (frame) {
        frame->leftView()->teardownGraph();
    }
    callback.setDelivery(nullptr);
    callback.setBeeper(nullptr);
    bridge.reset();
    frame.reset();
    delivery.reset();
    nativeTyping = nullptr;
    windows.reset();
    beeper.reset();
    service.reset();
}

void CKodeonApp::resultAccepted(const DecodedText& text, const QTime& time) {
    const QString readable = QString::fromStdString(TextConverter::toUtf8(text));
    if (service) {
        service->addRecentScan(time.toString(QStringLiteral("HH:mm:ss")), QByteArray::fromStdString(text.bytes()),
                               readable);
    }
    if (copyToClipboard) {
        QGuiApplication::clipboard()->setText(readable);
    }
}

bool CKodeonApp::InitInstance() {
    settings.loadSettings();
    ReadOnlySettings keys;
    keys.load(settings.sourceFiles());

    // The user's own service, when the configuration names one; else the built-in one on a port of its
    // own, started before the window.
    if (!keys.webServiceHost().empty()) {
        host = QString::fromStdString(keys.webServiceHost());
    } else {
        service = std::make_unique<WebService>();
        if (service->start()) {
            host = service->host();
        } else {
            std::fprintf(stderr, "kodeon: the built-in web service could not start\n");
        }
    }

    frame = std::make_unique<CMainFrame>(settings, callback);
    frame->setServiceHost(host);
    if (!keys.productSiteAddress().empty()) {
        frame->setProductSiteAddress(
            QUrl(QString::fromStdString(keys.productSiteAddress()), QUrl::StrictMode));
    }
    if (service) {
        service->setStatusProvider([this] { return startPageStatus(); });
        frame->setHeldTexts(&service->heldTexts()); // the service outlives the frame
        frame->browserView()->setServiceKey(service->host(), WebService::kPaneKeyHeader, service->paneKey());
    }
    copyToClipboard = keys.copyToClipboard();
    // Accepted on the streaming thread; the recent scans and the clipboard are kept on this one.
    callback.setAcceptedObserver([this](const DecodedText& text) {
        if (service) {
            service->scannedTexts().add(text); // before its delivery opens its lookup page
        }
        QMetaObject::invokeMethod(
            this, [this, text, time = QTime::currentTime()] { resultAccepted(text, time); },
            Qt::QueuedConnection);
    });
    // Each new part of a message split over several symbols, in the status bar.
    callback.setSequenceObserver(SequenceStatus::toStatusBar(frame->statusBar()));
    frame->browserView()->setLogNavigation(options.logNavigation);

    // Results go to the window titled "Kodeon" as the settings say, by the X11 copy-data message or typed:
    // through X11, or on a Wayland desktop into a native window through the compositor's virtual keyboard
    // (or a portal typer), else onto the clipboard.
    std::unique_ptr<NativeTyper> portal;
#if KODEON_HAVE_PORTAL
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        portal = PortalKeyboard::connect();
    }
#endif
    auto desktop = DesktopWindowSystem::forSession(std::move(portal), TypingStatus::toClipboard(frame->statusBar()),
                                                   std::cerr);
    nativeTyping = desktop.get();
    windows = std::move(desktop);
    auto windowDelivery = std::make_unique<WindowDelivery>(*windows, settings, std::cerr);
    // The one place the native typers are readied (the portal asks for consent): key mode switched on in
    // the output-mode dialog, and each manual send.
    frame->setKeyModeOnHandler([n = nativeTyping] { n->prepareNativeTyping(); });
    frame->setSendAgainHandler([d = windowDelivery.get(), &cb = callback, n = nativeTyping] {
        n->prepareNativeTyping();
        d->sendManually(cb);
    });
    // A text not typed completely: one line on standard error (delivery's note) and in the status bar.
    windowDelivery->setStopListener(TypingStatus::toStatusBar(frame->statusBar()));
    delivery = std::move(windowDelivery);
    beeper = std::make_unique<GstBeeper>();
    callback.setBeeper(beeper.get());
    bridge = std::make_unique<CopyDataBridge>(*frame, service ? &service->scannedTexts() : nullptr);
    frame->setBeforeCaptureWaits([b = bridge.get()] {
        // Messages already queued for the window are handled now; any still waiting are released.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        b->abortPending();
    });

    // The window is shown first and the graph built into the pane at its final size: a video sink that
    // cannot scale takes the window's size when it starts. Frames then start when the window is on screen.
    frame->showOnScreen();
    frame->browserView()->navigate(AddressRouter::startPage(host));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The camera (or the source standing in for it) is asked for CameraSize, 640 x 480 without the key.
    captureResult_ = frame->leftView()->buildGraph(captureSource(options).at(keys.cameraSize()));
    // Delivery starts once the graph is built: while buildGraph waits for the pipeline to play, this
    // thread handles no message, and a send to the own window would only wait for its time-out.
    callback.setDelivery(delivery.get());
    return true;
}

} // namespace kodeon
