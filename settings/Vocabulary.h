#pragma once
// The fixed table between the numeric codes of the settings in memory and the value strings of the
// configuration file.

#include <array>
#include <string_view>

namespace kodeon {

// inputMode
constexpr int MODE_INPUT_KEYPRESS = 1010;   // type the text as keystrokes
constexpr int MODE_INPUT_WINMESSAGE = 1030; // send it in one copy-data message
// receiveMode
constexpr int CONF_RECEIVEMODE_TOP = 1150; // the foreground window receives
constexpr int CONF_RECEIVEMODE_APP = 1160; // the window titled receiveAppName receives
// dataMode: what key mode types after the text
constexpr int CONF_DATAMODE_DEF = 1210;   // nothing
constexpr int CONF_DATAMODE_TAB = 1220;   // a Tab
constexpr int CONF_DATAMODE_ENTER = 1230; // a carriage return

// The code of a value string that is not in the table.
constexpr int kUnknownCode = -1;

// The coded settings, each owning some rows of the table.
enum class Setting { InputMode, ReceiveMode, ScanSpeed, ScanDelay, DataMode };

class Vocabulary {
public:
    struct Row {
        std::string_view value;
        int code;
        Setting setting;
    };

    // Every value string occurs once; codes repeat across settings (10 is a speed and a delay). A speed
    // string is the scans per second at 30 frames per second, a delay string 50 times its frame count.
    static constexpr std::array<Row, 18> rows{{
        {"MODE_INPUT_KEYPRESS", MODE_INPUT_KEYPRESS, Setting::InputMode},
        {"MODE_INPUT_WINMESSAGE", MODE_INPUT_WINMESSAGE, Setting::InputMode},
        {"CONF_RECEIVEMODE_TOP", CONF_RECEIVEMODE_TOP, Setting::ReceiveMode},
        {"CONF_RECEIVEMODE_APP", CONF_RECEIVEMODE_APP, Setting::ReceiveMode},
        {"30", 1, Setting::ScanSpeed},
        {"15", 2, Setting::ScanSpeed},
        {"10", 3, Setting::ScanSpeed},
        {"5", 6, Setting::ScanSpeed},
        {"3", 10, Setting::ScanSpeed},
        {"0", 0, Setting::ScanDelay},
        {"500", 10, Setting::ScanDelay},
        {"1000", 20, Setting::ScanDelay},
        {"1500", 30, Setting::ScanDelay},
        {"2000", 40, Setting::ScanDelay},
        {"3000", 60, Setting::ScanDelay},
        {"CONF_DATAMODE_DEF", CONF_DATAMODE_DEF, Setting::DataMode},
        {"CONF_DATAMODE_TAB", CONF_DATAMODE_TAB, Setting::DataMode},
        {"CONF_DATAMODE_ENTER", CONF_DATAMODE_ENTER, Setting::DataMode},
    }};

    // The code of the row whose string equals text exactly (case-sensitive), searched over the whole
    // table; kUnknownCode when there is none.
    static int codeOf(std::string_view text);

    // The string of the row that belongs to the setting and carries the code; empty when there is none.
    static std::string_view valueOf(Setting setting, int code);
};

} // namespace kodeon
