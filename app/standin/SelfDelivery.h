#pragma once
// Stand-in for the X11 delivery until it lands: message mode hands the text to the main window on the
// user-interface thread without waiting; key mode does nothing.

#include "delivery/ResultDelivery.h"

#include <QMetaObject>
#include <QObject>
#include <functional>

namespace kodeon {

class SelfDelivery : public ResultDelivery {
public:
    SelfDelivery(QObject* context, std::function<void(const DecodedText&)> receive)
        : context(context), receive(std::move(receive)) {}
    void sendByKeys(DecodedText) noexcept override {}
    void sendByMessage(DecodedText text) noexcept override {
        QMetaObject::invokeMethod(
            context, [r = receive, t = std::move(text)] { r(t); }, Qt::QueuedConnection);
    }

private:
    QObject* context;
    std::function<void(const DecodedText&)> receive;
};

} // namespace kodeon
