#pragma once
// The "Scan Screen" command's work: the program's own windows are hidden (a maximized main window would
// cover the very code the user wants), the screen is grabbed once when the windows under them have had time
// to repaint, the windows come back, and the picture is read at its own resolution by the second chance
// (the engine's frame path takes only camera frames). It is a user's action, not a camera frame: nothing
// here goes through the frame callback, its throttle or its repeat test.
//
// Ownership and threads: the object lives on the user-interface thread and owns its grabber factory. The
// grab (which may wait for the desktop's consent dialog) and the reading run on a worker thread of their
// own; their results come back as queued signals. A worker still running when the object goes is left to
// finish on its own: it reports into nothing. One scan at a time.

#include "platform/ScreenGrabber.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace kodeon {

class BitImage;

// One code read on the screen: its delivered bytes and their text for people.
struct ScreenCode {
    QByteArray bytes;
    QString readable;
};

class ScreenScan : public QObject {
    Q_OBJECT
public:
    // After the windows are hidden, before the grab: time for the windows under them to repaint.
    static constexpr int kSettleMs = 300;

    using GrabberFactory = std::function<std::unique_ptr<ScreenGrabber>()>;
    explicit ScreenScan(GrabberFactory factory, QObject* parent = nullptr);
    ~ScreenScan() override;

    // Starts a scan with these windows left out (hidden for the grab, shown again as they were). False,
    // and nothing happens, while a scan is running.
    bool start(const QList<QWidget*>& leftOut);
    bool running() const { return running_; }

    // Every code in a grey picture of any size, the one nearest the picture's centre first; empty when
    // there is none.
    static QList<ScreenCode> readCodes(const BitImage& grey);

signals:
    // The grab is over and the windows are back.
    void grabbed();
    // The codes read (empty when none), or, when the screen could not be grabbed, the reason.
    void finished(const QList<kodeon::ScreenCode>& codes, const QString& error);

private:
    struct Mailbox;
    struct Hidden {
        QPointer<QWidget> window;
        Qt::WindowStates state;
    };

    void grabAndRead();
    // The worker thread's whole work: grab, give the windows back, read, report.
    static void work(std::unique_ptr<ScreenGrabber> grabber, std::shared_ptr<Mailbox> mailbox);
    void restoreWindows();
    void done(const QList<ScreenCode>& codes, const QString& error);

    GrabberFactory factory_;
    std::shared_ptr<Mailbox> mailbox_;
    QList<Hidden> hidden_;
    bool running_ = false;
};

} // namespace kodeon
