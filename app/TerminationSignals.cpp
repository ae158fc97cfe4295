/*
 * Carries a signal from its handler into the Qt event loop: the handler writes one byte to a pipe,
 * the notifier sees the read end become readable, and onReadable quits the application. The write
 * end is a file-level variable because a handler is given no object, so two instances would
 * overwrite each other's. If the pipe cannot be made, no handler is installed and the signals keep
 * the action they had.
 */
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kodeon {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t writeEnd = -1;

void onSignal(int number) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals() {
    // Non-blocking on both ends: the handler never waits on a full pipe, and the read loop in
    // onReadable ends once the pipe is empty.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds[0] = fds[1] = -1;
        return;
    }
    // Set before the handlers are installed, so the first signal already finds the pipe.
    writeEnd = fds[1];
    notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    // The reset holds for each signal number by itself: a SIGINT after a SIGTERM still goes
    // through the pipe.
    action.sa_flags = SA_RESTART | SA_RESETHAND; // the second signal takes the default action
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    // A signal from here on ends the process by its default action.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) {
        sigaction(number, &action, nullptr);
    }
    writeEnd = -1;
    // The notifier goes before the descriptors are closed, so it never watches a closed one.
    notifier.reset();
    for (int& fd : fds) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

void TerminationSignals::onReadable() {
    unsigned char bytes[16];
    while (read(fds[0], bytes, sizeof bytes) > 0) {
    }
    received_ = true;
    emit requested();
    QCoreApplication::quit();
}

} // namespace kodeon
