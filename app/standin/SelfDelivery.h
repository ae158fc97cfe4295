#pragma once
// Stand-in for the X11 delivery until it lands: message mode hands the text to the main window on the
// user-interface thread without waiting; key mode does nothing.

#include "delivery/ResultDelivery.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <functional>

namespace kodeon {

class SelfDelivery : public ResultDelivery {
public:
    SelfDelivery(QObject* context, std::function<void(QByteArray)> receive)
        : context(context), receive(std::move(receive)) {}
    void sendByKeys(std::unique_ptr<char[]>, int) noexcept override {}
    void sendByMessage(std::unique_ptr<char[]> text, int length) noexcept override {
        if (!text || length <= 0) {
            return;
        }
        QByteArray bytes(text.get(), length);
        QMetaObject::invokeMethod(
            context, [r = receive, bytes] { r(bytes); }, Qt::QueuedConnection);
    }

private:
    QObject* context;
    std::function<void(QByteArray)> receive;
};

} // namespace kodeon
