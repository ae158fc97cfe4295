/*
 * Looks for a main window above the dialog and puts the reason for a failed save there.
 */
#include "app/dialogs/SaveFailure.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStatusBar>

namespace kodeon {

void showFailedSave(QWidget* dialog, const ScanSettings::SaveResult& result) {
    if (result.saved) {
        return;
    }
    // The walk follows parent links across window borders; a null dialog skips the loop.
    for (QWidget* w = dialog != nullptr ? dialog->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget()) {
        if (auto* frame = qobject_cast<QMainWindow*>(w)) {
            frame->statusBar()->showMessage(
                QCoreApplication::translate("kodeon::SaveFailure", "设置未能保存: %1")
                    .arg(QString::fromStdString(result.describe())));
            return;
        }
    }
}

} // namespace kodeon
