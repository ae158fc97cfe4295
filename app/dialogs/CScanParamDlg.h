#pragma once
// The scan-parameter dialog "扫描参数设定": the scan speed (every N-th frame scanned, labelled in scans per
// second at 30 frames per second) and the pause after a successful read (in multiples of the standard delay).
//
// Modal. Create one for each opening and call exec(): it shows the current settings (a code that no button
// carries leaves its group with nothing checked), OK writes the checked choices into the settings and saves
// the configuration file (a group with nothing checked keeps its setting), Cancel and Escape change nothing.
// The scan pipeline uses the new values from the next frame on.
//
// Ownership: `settings` must outlive the dialog. User-interface thread only.

#include "settings/ScanSettings.h"

#include <QDialog>

namespace kodeon {

class RadioGroup;

class CScanParamDlg : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are also their object names.
    enum ControlId {
        IDC_SPEED_30 = 1029, // scanSpeed 1
        IDC_SPEED_15 = 1030, // scanSpeed 2
        IDC_SPEED_10 = 1036, // scanSpeed 3
        IDC_SPEED_5 = 1037,  // scanSpeed 6
        IDC_SPEED_3 = 1038,  // scanSpeed 10
        IDC_DELAY_0 = 1051,  // scanDelay 0
        IDC_DELAY_05 = 1047, // scanDelay 10
        IDC_DELAY_1 = 1048,  // scanDelay 20
        IDC_DELAY_15 = 1053, // scanDelay 30
        IDC_DELAY_2 = 1054,  // scanDelay 40
        IDC_DELAY_3 = 1055,  // scanDelay 60
        IDOK = 1,
        IDCANCEL = 2,
    };

    CScanParamDlg(ScanSettings& settings, QWidget* parent);

    // OK: the checked speed and delay into the settings, then saveSettings, then close.
    void accept() override;

private:
    ScanSettings& settings;
    RadioGroup* speedGroup;
    RadioGroup* delayGroup;
};

} // namespace kodeon
