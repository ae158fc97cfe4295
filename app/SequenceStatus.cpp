/*
 * Turns what became of a sequence symbol into a status bar line and carries it to the
 * user-interface thread. The observer builds the line on the calling thread, drops an empty one
 * and queues the rest through qApp; the bar itself is touched only inside the queued call.
 */
#include "app/SequenceStatus.h"

#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

namespace kodeon {

QString SequenceStatus::statusLine(const SequenceCollector::Result& result) {
    using Outcome = SequenceCollector::Outcome;
    switch (result.outcome) {
    case Outcome::NewPart:
        return tr("已读取第 %1 部分，共 %2 部分").arg(result.header.position).arg(result.header.total);
    case Outcome::TooLong:
        return tr("分段信息共 %1 字节，超过 %2 字节，未送出")
            .arg(static_cast<qulonglong>(result.joinedBytes))
            .arg(SequenceCollector::kMaxJoinedLength - static_cast<int>(DecodedText::kTrailingNuls));
    case Outcome::WrongParity:
        return tr("分段信息的校验不符，未合并");
    // Listed one by one without a default, so a compiler that checks enum switches can point here
    // when an Outcome is added.
    case Outcome::NotAPart:
    case Outcome::KnownPart:
    case Outcome::Joined:
    case Outcome::Invalid:
        break;
    }
    return {};
}

CSampleGrabberCB::SequenceObserver SequenceStatus::toStatusBar(QStatusBar* bar) {
    QPointer<QStatusBar> target(bar);
    return [target](const SequenceCollector::Result& result) {
        const QString line = statusLine(result);
        if (line.isEmpty()) {
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [target, line] {
                // Tested on the bar's own thread, so the bar cannot go between the test and the
                // use.
                if (target) {
                    target->showMessage(line);
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace kodeon
