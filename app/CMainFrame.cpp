#include "app/CMainFrame.h"

#include "app/AddressRouter.h"
#include "app/CKodeonView.h"
#include "app/CLeftView.h"
#include "app/ReadableText.h"
#include "app/ScreenCodesList.h"
#include "app/XkbIndicators.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/COutputModeDlg.h"
#include "app/dialogs/CScanParamDlg.h"
#include "platform/screen/SessionScreenGrabber.h"
#include "settings/ScanSettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

namespace kodeon {

namespace {

// Both panes start at this size; the browser pane takes whatever else the window has.
constexpr int kPaneWidth = CMainFrame::kInitialPreviewWidth;
constexpr int kPaneHeight = 120;
// How long the splitter must rest before its width is written.
constexpr int kPreviewSaveDelayMs = 500;

// The address bar's layout in dialog units: one row 13 units high.
constexpr int kScanButtonUnits = 77;
constexpr int kGoButtonUnits = 16;
constexpr int kHistoryButtonUnits = 15;
constexpr int kRowUnits = 12;

QString scanCaption(bool scanning) {
    // The caption names what the next press does.
    return scanning ? QStringLiteral("scan - OFF") : QStringLiteral("scan - ON");
}

// A prompt holds the status tip before its line break and the tool tip after it.
void applyPrompt(QAction* action, const QString& prompt) {
    const qsizetype split = prompt.indexOf(u'\n');
    action->setStatusTip(split < 0 ? prompt : prompt.left(split));
    if (split >= 0) {
        action->setToolTip(prompt.mid(split + 1));
    }
}

} // namespace

CMainFrame::CMainFrame(ScanSettings& settings, CSampleGrabberCB& callback, QWidget* parent,
                       PreviewWidthStore previewWidthStore)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      settings(settings), previewWidths(std::move(previewWidthStore)) {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setObjectName(QStringLiteral("CMainFrame"));

    createMenus();
    createAddressBar();
    createStatusBar();

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    left = new CLeftView(callback, splitter_);
    browser = new CKodeonView(splitter_);
    left->setMinimumSize(1, 1);
    left->resize(kPaneWidth, kPaneHeight);
    browser->resize(kPaneWidth, kPaneHeight);
    splitter_->addWidget(left);
    splitter_->addWidget(browser);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    previewWidth = previewWidths.load().value_or(kPaneWidth);
    left->resize(previewWidth, kPaneHeight);
    splitter_->setSizes({previewWidth, kPaneWidth});
    setCentralWidget(splitter_);
    connect(browser, &QWebEngineView::urlChanged, this, &CMainFrame::showPage);
    // A drag of the splitter is remembered once it has come to rest (the signal comes for every step).
    previewSave = new QTimer(this);
    previewSave->setSingleShot(true);
    previewSave->setInterval(kPreviewSaveDelayMs);
    connect(previewSave, &QTimer::timeout, this, &CMainFrame::savePreviewWidth);
    connect(splitter_, &QSplitter::splitterMoved, this, [this](int position, int) {
        previewWidth = position;
        previewSave->start();
    });
    connect(left, &CLeftView::captureEnded, this, [this](const QString& detail) {
        statusBar()->showMessage(detail.isEmpty() ? tr("摄像头图像已结束")
                                                  : tr("摄像头出错: %1").arg(detail));
    });
    screenScan_ = new ScreenScan([] { return std::make_unique<SessionScreenGrabber>(); }, this);
    connect(screenScan_, &ScreenScan::finished, this, &CMainFrame::screenRead);
    screenCodes_ = new ScreenCodesList(this);
    addDockWidget(Qt::BottomDockWidgetArea, screenCodes_);
    screenCodes_->hide();
    connect(screenCodes_, &ScreenCodesList::chosen, this, [this](int index) {
        if (index >= 0 && index < screenCodes_->codes().size()) {
            openScreenCode(screenCodes_->codes()[index]);
        }
    });
    // The first pane is the active view until another takes the focus.
    active = left;

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget()) {
            if (w == left || w == browser) {
                active = w;
                return;
            }
            if (w == this) {
                return;
            }
        }
    });
}

CMainFrame::~CMainFrame() {
    // The pane reports a last change of address while the widget base destroys it: no frame is left then.
    disconnect(browser, &QWebEngineView::urlChanged, this, &CMainFrame::showPage);
    // Capture goes first: no frame may be delivered into a half-destroyed window.
    left->teardownGraph();
}

void CMainFrame::setBeforeCaptureWaits(std::function<void()> hook) {
    left->setBeforeGraphWaits(std::move(hook));
}

QAction* CMainFrame::addCommand(QMenu* menu, int id, const QString& caption, const QKeySequence& shortcut,
                                const QString& prompt) {
    auto* a = new QAction(caption, this);
    a->setData(id);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    applyPrompt(a, prompt);
    connect(a, &QAction::triggered, this, [this, id] { command(id); });
    if (menu) {
        menu->addAction(a);
    } else {
        addAction(a); // an accelerator without a menu item
    }
    actions[id] = a;
    return a;
}

void CMainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(tr("File(&F)"));
    addCommand(file, IdExit, tr("Exit(&X)"), QKeySequence::Quit, tr("退出Kodeon\n退出"));

    QMenu* set = menuBar()->addMenu(tr("Set(&T)"));
    QAction* toggle = addCommand(set, IdScanToggle, tr("Scan On/Off(&S)"), QKeySequence(Qt::Key_F8),
                                 tr("扫描摄像头图像,读取数据"));
    toggle->setCheckable(true);
    toggle->setChecked(true);
    addCommand(set, IdSendAgain, tr("Send Again(&R)"), QKeySequence(Qt::Key_F9),
               tr("把上次读取的数据再输入一次\n再次发送"));
    addCommand(set, kIdScanScreen, tr("扫描屏幕(&C)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
               tr("读取屏幕上显示的二维码,在本窗口中打开\n扫描屏幕"));
    set->addSeparator();
    addCommand(set, IdOutputMode, tr("Output Mode(&O)..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
               tr("设置数据的输出方式\n输出方式"));
    addCommand(set, IdScanParameters, tr("Scan Settings(&P)..."),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), tr("设置扫描速度和扫描间隔\n扫描参数"));
    set->addSeparator();
    addCommand(set, kIdPreviewWidth, tr("预览宽度切换(&V)"), QKeySequence(Qt::Key_F7),
               tr("在摄像头的640像素宽度和记住的宽度之间切换预览\n预览宽度"));

    QMenu* help = menuBar()->addMenu(tr("Help(&H)"));
    addCommand(help, IdAbout, tr("About Kodeon (&A)..."), QKeySequence(), tr("显示程序信息和版本号\n关于"));
    addCommand(help, IdProductSite, tr("Product Site(&W)"), QKeySequence(Qt::Key_F1),
               tr("在外部浏览器中打开产品网站\n产品网站"));

    // The history commands have no menu item: the address bar's buttons and F6 / Shift+F6.
    addCommand(nullptr, IdBack, QStringLiteral("->"), QKeySequence(Qt::Key_F6), tr("后退\n后退"));
    addCommand(nullptr, IdForward, QStringLiteral("<-"), QKeySequence(Qt::SHIFT | Qt::Key_F6),
               tr("前进\n前进"));
}

void CMainFrame::createAddressBar() {
    auto* bar = new QToolBar(tr("Address"), this);
    bar->setObjectName(QStringLiteral("AddressBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, bar);

    auto* row = new QWidget(bar);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const int unit = std::max(1, fontMetrics().averageCharWidth()); // four dialog units
    const auto dialogUnits = [unit](int units) { return units * unit / 4; };
    const int rowHeight = std::max(fontMetrics().height() + 8, kRowUnits * fontMetrics().height() / 8);

    scanButton_ = new QPushButton(scanCaption(scanning), row);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    scanButton_->setFixedSize(dialogUnits(kScanButtonUnits), rowHeight);
    scanButton_->setFocusPolicy(Qt::NoFocus);
    connect(scanButton_, &QPushButton::clicked, this, [this] { command(IdScanButton); });

    edit = new QLineEdit(row);
    edit->setObjectName(QStringLiteral("addressEdit"));
    edit->setFixedHeight(rowHeight);
    connect(edit, &QLineEdit::returnPressed, this, [this] { command(IdGo); });
    edit->setMaxLength(kMaxReceivedBytes); // a received text reads as at most one character a byte
    // Any text put there other than by setAddressBytes is opened as the text it is.
    connect(edit, &QLineEdit::textChanged, this, [this] { addressIsReceived = false; });

    auto makeButton = [&](const QString& text, int units, int id, const QString& name) {
        auto* b = new QPushButton(text, row);
        b->setObjectName(name);
        b->setFixedSize(std::max(dialogUnits(units), fontMetrics().horizontalAdvance(text) + 12), rowHeight);
        b->setFocusPolicy(Qt::NoFocus);
        // The history buttons share their command's prompts.
        if (QAction* a = action(id)) {
            b->setToolTip(a->toolTip());
            b->setStatusTip(a->statusTip());
        }
        connect(b, &QPushButton::clicked, this, [this, id] { command(id); });
        return b;
    };
    layout->addWidget(scanButton_);
    layout->addWidget(edit, 1);
    layout->addWidget(makeButton(QStringLiteral("go"), kGoButtonUnits, IdGo, QStringLiteral("goButton")));
    layout->addWidget(
        makeButton(QStringLiteral("<-"), kHistoryButtonUnits, IdForward, QStringLiteral("forwardButton")));
    layout->addWidget(
        makeButton(QStringLiteral("->"), kHistoryButtonUnits, IdBack, QStringLiteral("backButton")));
    bar->addWidget(row);
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->showMessage(tr("就绪"));
    indicators = new XkbIndicators(this);
    // Each label is as wide as its caption, so that the bar does not jump when an indicator lights up.
    const QString captions[4] = {tr("KANA"), tr("CAP"), tr("NUM"), tr("SCRL")};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("indicator%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(fontMetrics().horizontalAdvance(captions[i]) + 8);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        indicatorLabels[i] = label;
        bar->addPermanentWidget(label);
    }
    connect(indicators, &XkbIndicators::indicatorsChanged, this, &CMainFrame::updateIndicators);
    updateIndicators();
}

void CMainFrame::updateIndicators() {
    const QString captions[4] = {tr("KANA"), tr("CAP"), tr("NUM"), tr("SCRL")};
    for (int i = 0; i < 4; ++i) {
        const bool on =
            indicators->state(static_cast<XkbIndicators::Indicator>(i)) == XkbIndicators::State::On;
        indicatorLabels[i]->setText(on ? captions[i] : QString());
    }
}

QAction* CMainFrame::action(int id) const {
    const auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

void CMainFrame::showOnScreen() {
    // Without a window manager nothing maximizes the window: give it the available screen first.
    if (QScreen* screen = this->screen()) {
        setGeometry(screen->availableGeometry());
    }
    showMaximized();
    // Without a window manager nobody gives it the keyboard either.
    activateWindow();
}

void CMainFrame::command(int id) {
    switch (id) {
    case IdScanButton:
    case IdScanToggle:
        toggleScan();
        break;
    case IdGo:
        go();
        break;
    case IdBack:
        if (active == browser) {
            browser->back();
        } else {
            moveToOtherPane();
        }
        break;
    case IdForward:
        if (active == browser) {
            browser->forward();
        } else {
            moveToOtherPane();
        }
        break;
    case IdSendAgain:
        if (sendAgain) {
            sendAgain();
        }
        break;
    case IdProductSite:
        openProductSite();
        break;
    case IdOutputMode:
        if (COutputModeDlg(settings, this).exec() == QDialog::Accepted &&
            settings.getInputMode() == MODE_INPUT_KEYPRESS && keyModeOn) {
            keyModeOn();
        }
        break;
    case IdScanParameters:
        CScanParamDlg(settings, this).exec();
        break;
    case IdAbout:
        CAboutDlg(this).exec();
        break;
    case kIdPreviewWidth:
        togglePreviewWidth();
        break;
    case kIdScanScreen:
        scanScreen();
        break;
    case IdExit:
        close();
        break;
    default:
        break;
    }
}

void CMainFrame::togglePreviewWidth() {
    int target = left->width() == kCameraPreviewWidth ? previewWidth : kCameraPreviewWidth;
    if (target == left->width()) {
        target = kInitialPreviewWidth; // the remembered width is the camera's own
    }
    setPreviewWidth(target);
}

void CMainFrame::setPreviewWidth(int width) {
    const QList<int> sizes = splitter_->sizes();
    int total = 0;
    for (const int size : sizes) {
        total += size;
    }
    // The browser keeps at least its own minimum; the preview at least one pixel.
    const int most = std::max(1, total - std::max(1, browser->minimumSizeHint().width()));
    const int preview = std::clamp(width, 1, most);
    splitter_->setSizes({preview, total - preview});
}

void CMainFrame::savePreviewWidth() {
    previewWidths.save(previewWidth);
}

void CMainFrame::scanScreen() {
    // Every window of the program is left out, the main window first (it comes back with the focus).
    QList<QWidget*> windows{this};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible()) {
            windows.append(w);
        }
    }
    if (screenScan_->start(windows)) {
        statusBar()->showMessage(tr("正在扫描屏幕..."));
    }
}

void CMainFrame::screenRead(const QList<ScreenCode>& codes, const QString& error) {
    if (!error.isEmpty()) {
        statusBar()->showMessage(tr("无法读取屏幕: %1").arg(error));
        return;
    }
    screenCodes_->showCodes(codes);
    if (codes.isEmpty()) {
        statusBar()->showMessage(tr("屏幕上没有找到二维码"));
        return;
    }
    statusBar()->showMessage(codes.size() == 1
                                 ? tr("屏幕上读到 1 个二维码")
                                 : tr("屏幕上读到 %1 个二维码,其他的在下面的列表中").arg(codes.size()));
    openScreenCode(codes.front());
}

void CMainFrame::openScreenCode(const ScreenCode& code) {
    setAddressBytes(code.bytes, code.readable);
    go();
}

void CMainFrame::moveToOtherPane() {
    // With two panes the next and the previous pane are the same one.
    QWidget* other = active == browser ? static_cast<QWidget*>(left) : browser;
    active = other;
    other->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::toggleScan() {
    scanning = !scanning;
    scanButton_->setText(scanCaption(scanning));
    if (QAction* a = action(IdScanToggle)) {
        a->setChecked(scanning);
    }
    left->toggleScanning();
}

QByteArray CMainFrame::addressBytes() const {
    return addressIsReceived ? receivedBytes : edit->text().toUtf8();
}

void CMainFrame::setAddressBytes(const QByteArray& bytes, const QString& readable) {
    edit->setText(readable.isEmpty() && !bytes.isEmpty() ? ReadableText::fromBytes(bytes) : readable);
    edit->setModified(false);
    edit->setCursorPosition(0);
    receivedBytes = bytes;
    addressIsReceived = true;
}

void CMainFrame::showAddress(const QByteArray& bytes, const QString& readable) {
    const QString shown = readable.isEmpty() && !bytes.isEmpty() ? ReadableText::fromBytes(bytes) : readable;
    if (addressBytes() == bytes && edit->text() == shown) {
        return; // already there: the cursor stays where it is
    }
    setAddressBytes(bytes, shown);
}

void CMainFrame::showPage(const QUrl& url) {
    if (url.isEmpty() || (edit->hasFocus() && edit->isModified())) {
        return;
    }
    if (url == openedTarget) {
        showAddress(openedBytes, openedShown);
        return;
    }
    if (const std::optional<QByteArray> text = AddressRouter::pageText(serviceHost, url, held)) {
        if (*text == openedBytes) {
            showAddress(openedBytes, openedShown);
        } else {
            showAddress(*text, QString());
        }
        return;
    }
    showAddress(url.toEncoded(), url.toDisplayString());
}

void CMainFrame::go() {
    openedBytes = addressBytes();
    openedShown = edit->text();
    openedTarget = AddressRouter::route(serviceHost, openedBytes, held);
    edit->setModified(false); // "go" ends an edit: the bar follows the pane again
    browser->navigate(openedTarget);
    emit opened(openedTarget);
}

void CMainFrame::receiveCopyData(const QByteArray& data, const QString& readable) {
    // The whole message (the receiver refuses more than 64 KiB), up to its first NUL.
    QByteArray bytes = data.left(kMaxReceivedBytes);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    setAddressBytes(bytes, readable);
    go();
}

void CMainFrame::openProductSite() {
    const QUrl site = productSite.isValid() ? productSite : AddressRouter::startPage(serviceHost);
    // The address is one argument of xdg-open; no shell sees it.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(site.toEncoded())});
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A drag that has not come to rest yet is remembered all the same.
    if (previewSave->isActive()) {
        previewSave->stop();
        savePreviewWidth();
    }
    // Capture is torn down before anything else goes.
    left->teardownGraph();
    QMainWindow::closeEvent(event);
}

} // namespace kodeon
