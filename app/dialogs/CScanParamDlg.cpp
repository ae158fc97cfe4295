#include "app/dialogs/CScanParamDlg.h"

#include "app/dialogs/DialogUnits.h"
#include "app/dialogs/RadioGroup.h"
#include "app/dialogs/SaveFailure.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

namespace kodeon {

namespace {

struct Choice {
    int id;
    const char* text; // translated in the dialog's context
    int code;
};

// In the order of the dialog, top to bottom, which is also the order in which OK looks at them.
constexpr std::array<Choice, 5> kSpeeds{{
    {CScanParamDlg::IDC_SPEED_30, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "30次/秒"), 1},
    {CScanParamDlg::IDC_SPEED_15, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "15次/秒"), 2},
    {CScanParamDlg::IDC_SPEED_10, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "10次/秒"), 3},
    {CScanParamDlg::IDC_SPEED_5, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "5次/秒"), 6},
    {CScanParamDlg::IDC_SPEED_3, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "3次/秒"), 10},
}};
constexpr std::array<Choice, 6> kDelays{{
    {CScanParamDlg::IDC_DELAY_0, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "0不延时"), 0},
    {CScanParamDlg::IDC_DELAY_05, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "0.5倍标准延时"), 10},
    {CScanParamDlg::IDC_DELAY_1, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "标准延时"), 20},
    {CScanParamDlg::IDC_DELAY_15, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "1.5倍标准延时"), 30},
    {CScanParamDlg::IDC_DELAY_2, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "2倍标准延时"), 40},
    {CScanParamDlg::IDC_DELAY_3, QT_TRANSLATE_NOOP("kodeon::CScanParamDlg", "3倍标准延时"), 60},
}};

} // namespace

CScanParamDlg::CScanParamDlg(ScanSettings& scanSettings, QWidget* parent)
    : QDialog(parent, DialogUnits::dialogFlags()), settings(scanSettings), speedGroup(new RadioGroup(this)),
      delayGroup(new RadioGroup(this)) {
    setWindowTitle(tr("扫描参数设定"));
    setFont(DialogUnits::dialogFont());
    setModal(true);
    const DialogUnits du(font());

    // Two headed columns side by side, speed on the left and delay on the right, their buttons indented
    // under the heading; OK and Cancel side by side below. Widgets are created in Tab order.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(du.x(7), du.y(7), du.x(7), du.y(7));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(du.x(8));
    outer->addLayout(columns);
    const auto addColumn = [&](const QString& heading, const auto& choices, RadioGroup* group) {
        auto* column = new QVBoxLayout;
        column->setSpacing(du.y(5));
        column->addWidget(new QLabel(heading, this));
        auto* buttons = new QVBoxLayout;
        buttons->setContentsMargins(du.x(4), 0, 0, 0);
        buttons->setSpacing(du.y(5));
        for (const Choice& choice : choices) {
            auto* button =
                new QRadioButton(QCoreApplication::translate("kodeon::CScanParamDlg", choice.text), this);
            button->setObjectName(QString::number(choice.id));
            group->addButton(button, choice.code);
            buttons->addWidget(button);
        }
        column->addLayout(buttons);
        column->addStretch(1);
        columns->addLayout(column);
    };
    addColumn(tr("设定扫描速度 (次数/秒)"), kSpeeds, speedGroup);
    addColumn(tr("设定扫描延时"), kDelays, delayGroup);
    outer->addSpacing(du.y(8));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(du.x(7));
    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    speedGroup->select(settings.getScanSpeed());
    delayGroup->select(settings.getScanDelay());
}

void CScanParamDlg::accept() {
    if (const auto code = speedGroup->checkedCode()) {
        settings.setScanSpeed(*code);
    }
    if (const auto code = delayGroup->checkedCode()) {
        settings.setScanDelay(*code);
    }
    // A failed save keeps the choices in memory and shows the file and the reason in the status bar.
    showFailedSave(this, settings.saveSettings());
    QDialog::accept();
}

} // namespace kodeon
