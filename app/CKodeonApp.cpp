#include "app/CKodeonApp.h"

#include "app/AddressRouter.h"
#include "app/CKodeonView.h"
#include "app/CLeftView.h"
#include "app/CMainFrame.h"
#include "app/CopyDataBridge.h"
#include "app/standin/CaptureGraph.h"
#include "app/standin/WebService.h"
#include "delivery/TextConverter.h"
#include "delivery/WindowDelivery.h"
#include "platform/WindowSystem.h"
#include "platform/x11/X11WindowSystem.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"

#include <QCoreApplication>
#include <cstdio>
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

CKodeonApp::CKodeonApp(ScanSettings& settings, CSampleGrabberCB& callback, StartOptions options)
    : settings(settings), callback(callback), options(std::move(options)) {}

CKodeonApp::~CKodeonApp() {
    // Frames stop before the window and delivery go.
    if (frame) {
        frame->leftView()->teardownGraph();
    }
    callback.setDelivery(nullptr);
    bridge.reset();
    frame.reset();
    delivery.reset();
    windows.reset();
    service.reset();
}

bool CKodeonApp::InitInstance() {
    settings.loadSettings();

    service = std::make_unique<WebService>();
    if (service->start()) {
        host = service->host();
    } else {
        std::fprintf(stderr, "kodeon: the built-in web service could not start\n");
    }

    frame = std::make_unique<CMainFrame>(settings, callback);
    frame->setServiceHost(host);
    frame->browserView()->setLogNavigation(options.logNavigation);

    // Results go to the window titled "Kodeon" as the settings say, by the X11 copy-data message or typed.
    windows = std::make_unique<X11WindowSystem>();
    auto windowDelivery = std::make_unique<WindowDelivery>(*windows, settings, std::cerr);
    frame->setSendAgainHandler([d = windowDelivery.get(), &cb = callback] { d->sendManually(cb); });
    delivery = std::move(windowDelivery);
    bridge = std::make_unique<CopyDataBridge>(*frame);
    frame->setBeforeCaptureWaits([b = bridge.get()] {
        // Messages already queued for the window are handled now; any still waiting are released.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        b->abortPending();
    });
    callback.setDelivery(delivery.get());

    captureResult_ = frame->leftView()->buildGraph(captureSource(options));
    frame->showOnScreen();
    frame->browserView()->navigate(AddressRouter::startPage(host));
    return true;
}

} // namespace kodeon
