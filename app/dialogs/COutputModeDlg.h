#pragma once
// The output-mode dialog "设定输出模式": how an accepted text is delivered (keystrokes or one copy-data
// message), which window receives it (the foreground window or one named by its title) and what key mode
// types after the text (nothing, Tab or Enter).
//
// Modal. Create one for each opening and call exec(): it shows the current settings (a code that no button
// carries leaves its group with nothing checked, and a named window's title in the window-name field), OK
// writes the checked choices into the settings and saves the configuration file (a group with nothing checked
// keeps its setting; the title is taken only with a named window), Cancel and Escape change nothing. The
// delivery reads the new values for the next accepted result.
//
// Ownership: `settings` must outlive the dialog. User-interface thread only; the streaming thread may read
// the settings meanwhile (each setter replaces one value).

#include "settings/ScanSettings.h"

#include <QDialog>

class QLineEdit;

namespace kodeon {

class RadioGroup;

class COutputModeDlg : public QDialog {
    Q_OBJECT
public:
    // The controls' ids, which are also their object names.
    enum ControlId {
        IDC_KEYPRESS = 1045,    // "按键模式": inputMode MODE_INPUT_KEYPRESS
        IDC_WINMESSAGE = 1046,  // "WM消息模式": inputMode MODE_INPUT_WINMESSAGE
        IDC_RECEIVE_TOP = 1035, // "当前窗口为接收终端": receiveMode CONF_RECEIVEMODE_TOP
        IDC_RECEIVE_APP = 1034, // "指定窗口为接收终端": receiveMode CONF_RECEIVEMODE_APP
        IDC_APP_NAME = 1033,    // the window-name edit: receiveAppName
        IDC_DATA_DEF = 1042,    // "原始数据输出": dataMode CONF_DATAMODE_DEF
        IDC_DATA_TAB = 1043,    // "自动添加TAB": dataMode CONF_DATAMODE_TAB
        IDC_DATA_ENTER = 1044,  // "自动添加回车": dataMode CONF_DATAMODE_ENTER
        IDOK = 1,
        IDCANCEL = 2,
    };

    COutputModeDlg(ScanSettings& settings, QWidget* parent);

    // OK: the checked choices into the settings, then saveSettings, then close.
    void accept() override;

private:
    ScanSettings& settings;
    RadioGroup* inputGroup;
    RadioGroup* receiveGroup;
    RadioGroup* dataGroup;
    QLineEdit* appName;
};

} // namespace kodeon
