#include "app/CKodeonApp.h"

#include "app/AddressRouter.h"
#include "app/CKodeonView.h"
#include "app/CLeftView.h"
#include "app/CMainFrame.h"
#include "app/standin/SelfDelivery.h"
#include "app/standin/WebService.h"
#include "delivery/TextConverter.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"

#include <cstdio>

namespace kodeon {

namespace {

CaptureSource captureSource(const StartOptions& options) {
    CaptureSource source;
    switch (options.source) {
    case StartOptions::Source::FirstCamera:
        source.kind = CaptureSource::Kind::FirstCamera;
        break;
    case StartOptions::Source::CameraIndex:
        source.kind = CaptureSource::Kind::DeviceIndex;
        source.index = options.cameraIndex;
        break;
    case StartOptions::Source::CameraName:
        source.kind = CaptureSource::Kind::DeviceName;
        source.text = options.sourceText;
        break;
    case StartOptions::Source::Pipeline:
        source.kind = CaptureSource::Kind::Pipeline;
        source.text = options.sourceText;
        break;
    }
    return source;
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
    frame.reset();
    delivery.reset();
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

    delivery = std::make_unique<SelfDelivery>(frame.get(), [f = frame.get()](const DecodedText& text) {
        const std::string payload = text.withTrailingNuls();
        f->receiveCopyData(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())),
                           QString::fromStdString(TextConverter::toUtf8(text)));
    });
    callback.setDelivery(delivery.get());

    captureResult_ = frame->leftView()->buildGraph(captureSource(options));
    frame->showOnScreen();
    frame->browserView()->navigate(AddressRouter::startPage(host));
    return true;
}

} // namespace kodeon
