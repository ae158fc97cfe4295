#pragma once
// Helpers for the dialogs' Qt Test suites: registering a suite with the test program, a settings record with
// its file in a scratch directory, reading the file back, finding and clicking a dialog's controls.

#include "settings/ScanSettings.h"

#include <QDialog>
#include <QList>
#include <QObject>
#include <QRadioButton>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kodeon::test {

// The suites of the program by name; main() runs the one its first argument names.
using SuiteFactory = std::function<std::unique_ptr<QObject>()>;
bool registerSuite(const char* name, SuiteFactory factory);
std::map<std::string, SuiteFactory>& suites();

#define KODEON_DIALOG_SUITE(Class)                                                                           \
    static const bool Class##Registered =                                                                    \
        ::kodeon::test::registerSuite(#Class, [] { return std::make_unique<Class>(); })

// A settings record whose configuration file lies in its own scratch directory.
class ScratchSettings {
public:
    ScratchSettings();
    ScanSettings& settings() { return *record; }
    std::string filePath() const;
    // The value of `key` in the file, or "<missing>" when the file has no such key.
    std::string fileValue(const char* key) const;
    // The whole file, byte for byte (empty when there is none).
    QByteArray fileBytes() const;

private:
    QTemporaryDir directory;
    std::unique_ptr<ScanSettings> record;
};

// The dialog's radio button with the given control id (its object name); fails the test when there is none.
QRadioButton* radio(QDialog& dialog, int id);
// The ids of the dialog's checked radio buttons, in ascending order.
QList<int> checkedIds(QDialog& dialog);
// A mouse click in the middle of the control with the given id.
void clickControl(QDialog& dialog, int id);
// Shows the dialog (not modally) and waits until it can take input.
bool showAndActivate(QDialog& dialog);
// Types the text into the widget, one key event per character (any characters, unlike QTest::keyClicks).
void typeText(QWidget* widget, const QString& text);
// Saves a picture of the dialog into the build folder's screenshots/ as `name`.png; returns its path.
QString saveScreenshot(QWidget& widget, const QString& name);

} // namespace kodeon::test
