#pragma once
// The shell's fixed names and command identifiers.

#include <QString>

namespace kodeon {

// The main window's title, exactly: delivery finds the window by it.
inline constexpr const char* kWindowTitle = "Kodeon";

// The caption of every message box: the product name followed by the maker's. It differs from the window
// title on purpose, so that a message box is never taken for the receiving window.
inline QString applicationTitle() {
    return QStringLiteral("Kodeon - Kodeon Project");
}

// Command identifiers of the menus, the address bar and the accelerators.
enum CommandId : int {
    IdScanButton = 1024,
    IdAddressEdit = 1003,
    IdGo = 1005,
    IdScanToggle = 32772,
    IdSendAgain = 32778,
    IdProductSite = 32779,
    IdOutputMode = 32789,
    IdScanParameters = 32790,
    IdAbout = 57664,
    IdExit = 57665,
    IdBack = 57680,    // "->", F6
    IdForward = 57681, // "<-", Shift+F6
};

} // namespace kodeon
