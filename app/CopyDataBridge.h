#pragma once
// The main window's copy-data receiver: Qt's native events of the window's own top-level X window are fed
// to the receiving class of the X11 copy-data message; a message for that window becomes the window's
// address and is opened as "go" does, and its sender is answered once the navigation has started. Bytes
// this run accepted as a scan are shown as that scan reads (from the symbol's own bytes, which UTF-16 text
// needs); else the segment map, when the sender sent one, shows the bytes exactly; else the window guesses.
//
// Before capture pauses or goes, abortPending() releases every sender still waiting, so the streaming
// thread (which may be such a sender) never holds up the user-interface thread for the time-out.
//
// User-interface thread only: Qt calls the filter there, and the handler runs inside it.

#include <QAbstractNativeEventFilter>
#include <memory>

namespace kodeon {

class CMainFrame;
class ScannedTexts;

class CopyDataBridge : public QAbstractNativeEventFilter {
public:
    // Installs itself as a native event filter of the application; the frame and the scanned texts (which
    // may be null) must outlive it.
    explicit CopyDataBridge(CMainFrame& frame, const ScannedTexts* scanned = nullptr);
    ~CopyDataBridge() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Answers every message not yet answered.
    void abortPending();

private:
    struct Receiver;
    std::unique_ptr<Receiver> receiver;
};

} // namespace kodeon
