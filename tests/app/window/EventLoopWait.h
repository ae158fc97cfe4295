#pragma once
// Waits in a real Qt event loop (the browser engine's own messages are not all handled by QTest's
// polling wait) until done() holds or the time-out has passed; returns done(). For the window tests and
// the desktop program's measuring program. User-interface thread only.

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace kodeon::test {

inline bool waitInEventLoop(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(5);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace kodeon::test
