#include "app/ScreenScan.h"

#include "delivery/TextConverter.h"
#include "secondchance/SecondChanceReader.h"
#include "tools/GreyPicture.h"

#include <QTimer>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace kodeon {

// Where the worker posts its results: the scan while it lives, nothing once it has gone.
struct ScreenScan::Mailbox {
    std::mutex mutex;
    ScreenScan* receiver = nullptr;

    // Queued: `call` runs on the scan's thread with the scan; Qt drops it if the scan goes before it runs.
    void post(std::function<void(ScreenScan*)> call) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (receiver != nullptr) {
            QMetaObject::invokeMethod(
                receiver, [scan = receiver, call = std::move(call)] { call(scan); }, Qt::QueuedConnection);
        }
    }
};

ScreenScan::ScreenScan(GrabberFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->receiver = this;
}

ScreenScan::~ScreenScan() {
    const std::lock_guard<std::mutex> lock(mailbox_->mutex);
    mailbox_->receiver = nullptr;
}

QList<ScreenCode> ScreenScan::readCodes(const BitImage& grey) {
    QList<ScreenCode> codes;
    SecondChanceReader reader;
    for (const SymbolReading& symbol : reader.readAll(grey)) {
        if (!symbol.text.isIgnored()) {
            codes.append(ScreenCode{QByteArray::fromStdString(symbol.text.bytes()),
                                    QString::fromStdString(TextConverter::toUtf8(symbol.text))});
        }
    }
    return codes;
}

bool ScreenScan::start(const QList<QWidget*>& leftOut) {
    if (running_) {
        return false;
    }
    running_ = true;
    hidden_.clear();
    for (QWidget* window : leftOut) {
        if (window != nullptr && window->isVisible()) {
            hidden_.append(Hidden{window, window->windowState()});
            window->hide();
        }
    }
    if (hidden_.isEmpty()) {
        grabAndRead();
    } else {
        QTimer::singleShot(kSettleMs, this, &ScreenScan::grabAndRead);
    }
    return true;
}

void ScreenScan::restoreWindows() {
    for (const Hidden& h : std::as_const(hidden_)) {
        if (h.window) {
            h.window->setWindowState(h.state);
            h.window->show();
        }
    }
    if (!hidden_.isEmpty() && hidden_.front().window) {
        hidden_.front().window->raise();
        hidden_.front().window->activateWindow();
    }
    hidden_.clear();
}

void ScreenScan::done(const QList<ScreenCode>& codes, const QString& error) {
    restoreWindows(); // after a failed grab nothing has shown them yet
    running_ = false;
    emit finished(codes, error);
}

void ScreenScan::grabAndRead() {
    std::unique_ptr<ScreenGrabber> grabber = factory_ ? factory_() : nullptr;
    if (!grabber) {
        done({}, tr("没有可读取的屏幕"));
        return;
    }
    // The worker owns the grabber; it reaches this object only through the mailbox.
    try {
        std::thread(&ScreenScan::work, std::move(grabber), mailbox_).detach();
    } catch (const std::system_error&) {
        done({}, tr("无法启动读取屏幕的线程"));
    }
}

void ScreenScan::work(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<Mailbox> mailbox) {
    try {
        GreyPicture picture;
        std::string why;
        const bool ok = grabber->grab(picture, why);
        mailbox->post([](ScreenScan* scan) {
            scan->restoreWindows();
            emit scan->grabbed();
        });
        QList<ScreenCode> codes;
        QString error;
        if (ok) {
            codes = readCodes(picture.grey());
        } else {
            error = QString::fromStdString(why);
        }
        mailbox->post([codes, error](ScreenScan* scan) { scan->done(codes, error); });
    } catch (...) {
        // Out of memory on the way: the windows come back and the scan ends with the reason.
        try {
            mailbox->post([](ScreenScan* scan) { scan->done({}, tr("读取屏幕时内存不足")); });
        } catch (...) {
        }
    }
}

} // namespace kodeon
