#pragma once
// What the settings dialogs do when their save failed: the settings store has written the line on
// standard error; the status bar of the main window that owns the dialog shows the same file and reason.
// The dialog's choices stay in effect in memory. User-interface thread only.

#include "settings/ScanSettings.h"

class QWidget;

namespace kodeon {

// Shows "设置未能保存: PATH: REASON" (settings not saved) in the status bar of the first main window
// among the dialog's parents; nothing for a save that succeeded or a dialog without one.
void showFailedSave(QWidget* dialog, const ScanSettings::SaveResult& result);

} // namespace kodeon
