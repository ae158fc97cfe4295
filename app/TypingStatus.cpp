#include "app/TypingStatus.h"

#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <algorithm>

namespace kodeon {

QString TypingStatus::statusLine(const TypingStopped& stopped) {
    const auto left = static_cast<qulonglong>(stopped.total - std::min(stopped.typed, stopped.total));
    switch (stopped.outcome) {
    case TypeOutcome::NoWindow:
        return tr("键入已停止：接收窗口已关闭，%1 个字符未键入").arg(left);
    case TypeOutcome::NoDisplay:
        return tr("键入已停止：无法连接显示服务器，%1 个字符未键入").arg(left);
    case TypeOutcome::TargetLost:
    case TypeOutcome::Typed:
        break;
    }
    return tr("键入已停止：接收窗口失去了焦点或已关闭，%1 个字符未键入").arg(left);
}

WindowDelivery::StopListener TypingStatus::toStatusBar(QStatusBar* bar) {
    QPointer<QStatusBar> target(bar);
    return [target](const TypingStopped& stopped) {
        QMetaObject::invokeMethod(
            qApp,
            [target, stopped] {
                if (target) {
                    target->showMessage(statusLine(stopped));
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace kodeon
