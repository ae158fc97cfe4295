/*
 * Collects the test suites by name and gives them the means to drive a dialog and see its effect.
 * Suites register during static initialisation, before main() looks them up. A scratch record
 * keeps its file in a temporary directory of its own, and that file is read back separately from
 * the record. Controls are found by object name, which is the control id in decimal.
 */
#include "tests/app/dialogs/DialogTestSupport.h"

#include "platform/PrivateProfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <map>

namespace kodeon::test {

std::map<std::string, SuiteFactory>& suites() {
    // Built on the first call, so a registration in another source file can run before this file's
    // own statics.
    static std::map<std::string, SuiteFactory> registry;
    return registry;
}

bool registerSuite(const char* name, SuiteFactory factory) {
    // emplace keeps the first factory when a name comes twice.
    suites().emplace(name, std::move(factory));
    return true;
}

// directory is declared before record, so its path exists here and the record is destroyed first.
ScratchSettings::ScratchSettings() : record(std::make_unique<ScanSettings>(directory.path().toStdString())) {}

std::string ScratchSettings::filePath() const {
    return directory.filePath(QString::fromLatin1(ScanSettings::kFileName)).toStdString();
}

std::string ScratchSettings::fileValue(const char* key) const {
    char value[512];
    const std::size_t length =
        getPrivateProfileString(ScanSettings::kFileName, key, "<missing>", value, sizeof value, filePath());
    return std::string(value, length);
}

QByteArray ScratchSettings::fileBytes() const {
    QFile file(QString::fromStdString(filePath()));
    // A file that cannot be opened gives the same empty array as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QRadioButton* radio(QDialog& dialog, int id) {
    auto* button = dialog.findChild<QRadioButton*>(QString::number(id));
    if (button == nullptr) {
        // qFail records the failure but does not leave the test; the null pointer still goes back
        // to the caller.
        QTest::qFail(qPrintable(QStringLiteral("no radio button %1").arg(id)), __FILE__, __LINE__);
    }
    return button;
}

QList<int> checkedIds(QDialog& dialog) {
    QList<int> ids;
    for (const QRadioButton* button : dialog.findChildren<QRadioButton*>()) {
        if (button->isChecked()) {
            ids.append(button->objectName().toInt());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void clickControl(QDialog& dialog, int id) {
    auto* widget = dialog.findChild<QWidget*>(QString::number(id));
    // On failure QVERIFY2 returns from this helper only, and the calling test goes on.
    QVERIFY2(widget != nullptr, qPrintable(QStringLiteral("no control %1").arg(id)));
    QPoint where = widget->rect().center();
    if (auto* button = qobject_cast<QRadioButton*>(widget)) {
        // A radio button answers only on its circle and text, which may be narrower than the widget.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        where = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button).center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, where);
}

bool showAndActivate(QDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString saveScreenshot(QWidget& widget, const QString& name) {
    const QString directory = QStringLiteral(KODEON_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".png");
    widget.grab().save(path);
    return path;
}

} // namespace kodeon::test
