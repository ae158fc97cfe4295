#pragma once
// The program as a whole: start-up in the order the program needs it (settings, the web service, the
// window, the capture graph, the window shown maximized, the start page) and the parts that live as long
// as the window. A second instance runs beside the first with its own window and its own service port.
//
// Shut-down: closing the window tears capture down before anything else; settings are not written at exit.
//
// User-interface thread only. Construct after the QApplication; the object owns the window, the service
// and delivery; the settings record and the frame callback are the process's own.

#include "app/StartOptions.h"
#include "app/web/StartPageStatus.h"

#include <QObject>
#include <QString>
#include <QTime>
#include <QUrl>
#include <memory>

namespace kodeon {

class Beeper;
class DecodedText;
class CMainFrame;
class CopyDataBridge;
class CSampleGrabberCB;
class ResultDelivery;
class ScanSettings;
class WebService;
class WindowSystem;
class DesktopWindowSystem;

class CKodeonApp : public QObject {
    Q_OBJECT
public:
    CKodeonApp(ScanSettings& settings, CSampleGrabberCB& callback, StartOptions options);
    ~CKodeonApp() override;

    // Start-up. False when the window could not be made (the program then ends).
    bool InitInstance();

    CMainFrame* mainFrame() const { return frame.get(); }
    // "127.0.0.1:PORT" of the built-in service, or the configured host.
    const QString& serviceHost() const { return host; }
    WebService* webService() const { return service.get(); }
    // The capture graph's build result (0 running, 1 no camera, else a failure that was shown).
    int captureResult() const { return captureResult_; }
    // What the start page shows: camera, delivery mode, receiving window, scan state.
    StartPageStatus startPageStatus() const;
    // An accepted result (user-interface thread): into the start page's recent scans, and onto the
    // clipboard as text for people when the configuration's CopyToClipboard asks for it.
    void resultAccepted(const DecodedText& text, const QTime& time);

private:
    ScanSettings& settings;
    CSampleGrabberCB& callback;
    StartOptions options;
    QString host;
    std::unique_ptr<WebService> service;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<WindowSystem> windows;
    DesktopWindowSystem* nativeTyping = nullptr; // `windows`, for readying its native typers
    std::unique_ptr<ResultDelivery> delivery;
    std::unique_ptr<CopyDataBridge> bridge;
    std::unique_ptr<Beeper> beeper;
    int captureResult_ = 1;
    bool copyToClipboard = false;
};

} // namespace kodeon
