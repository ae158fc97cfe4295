/*
 * Makes two callbacks that may run off the user-interface thread and queue their work to it
 * through qApp. One reports how many characters of a stopped text were left; the other fills the
 * clipboard and shows a note. Both hold the bar through a QPointer tested inside the queued call,
 * so the bar may be destroyed first.
 */
#include "app/TypingStatus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>
#include <algorithm>

namespace kodeon {

QString TypingStatus::statusLine(const TypingStopped& stopped) {
    // Capping typed at total keeps the difference from falling below zero: 7 of 10 leaves 3, and
    // 12 of 10 would leave 0.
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

DesktopWindowSystem::Clipboard TypingStatus::toClipboard(QStatusBar* bar) {
    QPointer<QStatusBar> target(bar);
    return [target](std::u32string_view characters) {
        // Copied now, because the view need not outlive this call and the queued lambda runs
        // later.
        QString text = QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
        QMetaObject::invokeMethod(
            qApp,
            [target, text] {
                // Done before the bar is tested, so the text reaches the clipboard even when the
                // bar is gone.
                QGuiApplication::clipboard()->setText(text);
                if (target) {
                    const std::string_view note = DesktopWindowSystem::kCopiedNote;
                    target->showMessage(QString::fromUtf8(note.data(), static_cast<qsizetype>(note.size())));
                }
            },
            Qt::QueuedConnection);
        // Tells only that the work was queued; the clipboard may not be set yet.
        return true;
    };
}

} // namespace kodeon
