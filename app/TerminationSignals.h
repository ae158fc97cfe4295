#pragma once
// SIGTERM, SIGINT and SIGHUP end the program cleanly, as closing its window does: the signal is turned
// into a call on the user-interface thread (through a pipe the Qt event loop watches), which quits the
// event loop; main then tears capture down, lets everything go and returns 0. A second signal of the
// kind, while the first is being handled, ends the process at once (the default action).
//
// One object, on the user-interface thread, after the QApplication exists and before the event loop runs.

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace kodeon {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;

    // Whether a signal came (it may come before the event loop runs: main then ends at once).
    bool received() const { return received_; }

signals:
    void requested();

private:
    void onReadable();

    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    bool received_ = false;
};

} // namespace kodeon
