#pragma once
// The main window: menu bar, address bar, the preview pane and the browser pane side by side in a
// splitter, and the status bar with the keyboard's lock indicators. Routes the commands of the menus,
// the address bar and the accelerators, opens texts ("go" and received copy-data messages) and keeps the
// scan state.
//
// The address bar follows the pane: when the pane moves on by itself (back, forward, a link, the start
// page's look-up field) and the user is not editing the address (it has the focus and was changed since it
// was last set), the bar shows the new page's text -- a lookup or held page's input, read for people and
// opened by its bytes -- or, for any other page, its address. The text that "go" opened last keeps the
// reading it was shown with.
//
// Commands go to the active view first: the history commands act on the browser only when the browser
// pane is the active view (the pane that last had the focus); otherwise they move to the other pane. The
// scan toggle always goes through the frame, so that the button's caption and the pane's state never part.
//
// User-interface thread only. The frame owns its bars and both panes; the settings record is not owned.

#include "app/AppStrings.h"
#include "app/PreviewWidthStore.h"
#include "app/ScreenScan.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <map>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;

namespace kodeon {

class CKodeonView;
class CLeftView;
class CSampleGrabberCB;
class HeldTexts;
class ScreenCodesList;
class ScanSettings;
class XkbIndicators;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The most bytes a received text keeps: all a copy-data message carries (64 KiB). The address bar
    // holds as many characters.
    static constexpr int kMaxReceivedBytes = 65536;
    // The preview pane's width on the very first start, and the camera picture's own width, between
    // which the preview-width command switches (from any other width it goes to the remembered one).
    static constexpr int kInitialPreviewWidth = 160;
    static constexpr int kCameraPreviewWidth = 640;
    // The preview-width command (Set menu, F7).
    static constexpr int kIdPreviewWidth = 32800;
    // The screen-scan command (Set menu, Ctrl+Shift+S).
    static constexpr int kIdScanScreen = 32801;

    // The preview pane starts at the width the user last left it (previewWidths), else at
    // kInitialPreviewWidth; a drag of the splitter is remembered there.
    CMainFrame(ScanSettings& settings, CSampleGrabberCB& callback, QWidget* parent = nullptr,
               PreviewWidthStore previewWidths = PreviewWidthStore());
    ~CMainFrame() override;

    // The address every text that is not a web address goes to: "127.0.0.1:PORT" of the built-in service
    // or the configured host.
    void setServiceHost(const QString& host) { serviceHost = host; }
    const QString& getServiceHost() const { return serviceHost; }
    // The built-in service's store for texts too long for a lookup address (not owned; it must outlive
    // the frame). Without it, as with a configured service, a long text gets its lookup address all the
    // same.
    void setHeldTexts(HeldTexts* texts) { held = texts; }
    // What the product-site command opens (an absolute http(s) URL; the start page when unset).
    void setProductSiteAddress(const QUrl& url) { productSite = url; }

    // Sizes the window to the available screen (a window manager then maximizes it) and shows it
    // maximized.
    void showOnScreen();

    // Runs one command as the menus, buttons and accelerators do.
    void command(int id);

    // "go": opens the address bar's text.
    void go();
    // A copy-data message: its bytes up to the first NUL (at most kMaxReceivedBytes) become the address
    // and are opened as "go" does. readable, when the sender's segment map gave it, is shown
    // instead of the guessed reading of the bytes.
    void receiveCopyData(const QByteArray& data, const QString& readable = {});
    // Sets the address bar to a byte text: shown readably, opened by its bytes until the user edits it.
    void setAddressBytes(const QByteArray& bytes, const QString& readable = {});
    // The bytes "go" would open now.
    QByteArray addressBytes() const;

    // The preview-width command: the preview pane to kCameraPreviewWidth, or back to the remembered width
    // (kInitialPreviewWidth when none) when it is at the camera's width already.
    void togglePreviewWidth();
    // The width the preview-width command goes back to.
    int rememberedPreviewWidth() const { return previewWidth; }

    // The screen-scan command: the screen, with this program's windows left out, read as one picture; the
    // code nearest its centre opens as "go" opens a text (whatever the delivery settings say), the others
    // are offered in the list of codes. A press while a scan runs is ignored.
    void scanScreen();
    ScreenScan* screenScan() const { return screenScan_; }
    ScreenCodesList* screenCodes() const { return screenCodes_; }

    // Flips the scan state: the button's caption names the action its next press performs.
    void toggleScan();
    bool isScanning() const { return scanning; }

    CLeftView* leftView() const { return left; }
    CKodeonView* browserView() const { return browser; }
    QWidget* activeView() const { return active; }
    QLineEdit* addressEdit() const { return edit; }
    QPushButton* scanButton() const { return scanButton_; }
    QAction* action(int id) const;
    QSplitter* splitter() const { return splitter_; }

    // Hooks for what other parts of the program do: the manual send, the dialogs, and what must happen
    // before the capture graph pauses or goes (answer any send waiting on this window).
    void setSendAgainHandler(std::function<void()> handler) { sendAgain = std::move(handler); }
    // Called when the output-mode dialog is accepted with key mode on.
    void setKeyModeOnHandler(std::function<void()> handler) { keyModeOn = std::move(handler); }
    void setBeforeCaptureWaits(std::function<void()> hook);

signals:
    // A navigation "go" or a received text started, with its target.
    void opened(const QUrl& target);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createAddressBar();
    void createStatusBar();
    QAction* addCommand(QMenu* menu, int id, const QString& caption, const QKeySequence& shortcut,
                        const QString& prompt);
    void moveToOtherPane();
    void openProductSite();
    void updateIndicators();
    // The pane's page changed: show its text or its address unless the user is editing the address.
    void showPage(const QUrl& url);
    // Sets the address to bytes shown as readable, unless it already is exactly that.
    void showAddress(const QByteArray& bytes, const QString& readable);
    void setPreviewWidth(int width);
    void savePreviewWidth();
    void screenRead(const QList<ScreenCode>& codes, const QString& error);
    void openScreenCode(const ScreenCode& code);

    ScanSettings& settings;
    QString serviceHost;
    HeldTexts* held = nullptr;
    QUrl productSite;
    bool scanning = true;

    QSplitter* splitter_ = nullptr;
    CLeftView* left = nullptr;
    CKodeonView* browser = nullptr;
    QPointer<QWidget> active;
    QLineEdit* edit = nullptr;
    QPushButton* scanButton_ = nullptr;
    std::map<int, QAction*> actions;

    PreviewWidthStore previewWidths;
    int previewWidth = kInitialPreviewWidth; // the remembered width
    QTimer* previewSave = nullptr;           // writes the width once a drag has come to rest

    // The address as bytes, while it is the text a message or a scan put there.
    QByteArray receivedBytes;
    bool addressIsReceived = false;
    // What "go" opened last: the bytes, how the address bar showed them, and the target.
    QByteArray openedBytes;
    QString openedShown;
    QUrl openedTarget;

    ScreenScan* screenScan_ = nullptr;
    ScreenCodesList* screenCodes_ = nullptr;

    XkbIndicators* indicators = nullptr;
    QLabel* indicatorLabels[4] = {};

    std::function<void()> sendAgain;
    std::function<void()> keyModeOn;
};

} // namespace kodeon
