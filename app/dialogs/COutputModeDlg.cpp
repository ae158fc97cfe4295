#include "app/dialogs/COutputModeDlg.h"

#include "app/dialogs/DialogUnits.h"
#include "app/dialogs/RadioGroup.h"
#include "app/dialogs/SaveFailure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kodeon {

namespace {

QRadioButton* addRadio(QWidget* dialog, QBoxLayout* layout, RadioGroup* group, int id, const QString& text,
                       int code) {
    auto* button = new QRadioButton(text, dialog);
    button->setObjectName(QString::number(id));
    group->addButton(button, code);
    layout->addWidget(button);
    return button;
}

} // namespace

COutputModeDlg::COutputModeDlg(ScanSettings& scanSettings, QWidget* parent)
    : QDialog(parent, DialogUnits::dialogFlags()), settings(scanSettings), inputGroup(new RadioGroup(this)),
      receiveGroup(new RadioGroup(this)), dataGroup(new RadioGroup(this)) {
    setWindowTitle(tr("设定输出模式"));
    setFont(DialogUnits::dialogFont());
    setModal(true);
    const DialogUnits du(font());

    // Three headed groups, one under the other, their buttons indented under the heading; the window name
    // sits under the named-window button, indented a little further; OK and Cancel side by side below.
    // Widgets are created in Tab order.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(du.x(7), du.y(7), du.x(7), du.y(7));
    column->setSpacing(du.y(2));
    const auto indented = [&](int units) {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(du.x(units), 0, 0, 0);
        box->setSpacing(du.y(2));
        column->addLayout(box);
        return box;
    };

    column->addWidget(new QLabel(tr("设定输出模式"), this));
    QVBoxLayout* delivery = indented(8);
    addRadio(this, delivery, inputGroup, IDC_KEYPRESS, tr("按键模式"), MODE_INPUT_KEYPRESS);
    addRadio(this, delivery, inputGroup, IDC_WINMESSAGE, tr("WM消息模式"), MODE_INPUT_WINMESSAGE);
    column->addSpacing(du.y(16));

    column->addWidget(new QLabel(tr("设定接收终端"), this));
    QVBoxLayout* receiver = indented(8);
    addRadio(this, receiver, receiveGroup, IDC_RECEIVE_TOP, tr("当前窗口为接收终端"), CONF_RECEIVEMODE_TOP);
    receiver->addSpacing(du.y(5));
    addRadio(this, receiver, receiveGroup, IDC_RECEIVE_APP, tr("指定窗口为接收终端"), CONF_RECEIVEMODE_APP);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(du.x(4), 0, 0, 0);
    auto* nameLabel = new QLabel(tr("窗口名："), this);
    appName = new QLineEdit(this);
    appName->setObjectName(QString::number(IDC_APP_NAME));
    appName->setMinimumWidth(du.x(94));
    nameLabel->setBuddy(appName);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(appName, 1);
    receiver->addLayout(nameRow);
    column->addSpacing(du.y(6));

    column->addWidget(new QLabel(tr("设定键盘模式输出数据格式"), this));
    QVBoxLayout* suffix = indented(9);
    suffix->setSpacing(du.y(5));
    addRadio(this, suffix, dataGroup, IDC_DATA_DEF, tr("原始数据输出"), CONF_DATAMODE_DEF);
    addRadio(this, suffix, dataGroup, IDC_DATA_TAB, tr("自动添加TAB"), CONF_DATAMODE_TAB);
    addRadio(this, suffix, dataGroup, IDC_DATA_ENTER, tr("自动添加回车"), CONF_DATAMODE_ENTER);
    column->addSpacing(du.y(16));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(du.x(13));
    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the current settings, each group checked by its code or not at all.
    inputGroup->select(settings.getInputMode());
    receiveGroup->select(settings.getReceiveMode());
    if (settings.getReceiveMode() == CONF_RECEIVEMODE_APP) {
        appName->setText(QString::fromStdString(settings.getReceiveAppName()));
    }
    dataGroup->select(settings.getDataMode());
}

void COutputModeDlg::accept() {
    if (const auto code = inputGroup->checkedCode()) {
        settings.setInputMode(*code);
    }
    if (const auto code = receiveGroup->checkedCode()) {
        // The title first, so that a delivery in between never pairs the named window with a stale title.
        if (*code == CONF_RECEIVEMODE_APP) {
            settings.setReceiveAppName(appName->text().toStdString());
        }
        settings.setReceiveMode(*code);
    }
    if (const auto code = dataGroup->checkedCode()) {
        settings.setDataMode(*code);
    }
    // A failed save keeps the choices in memory and shows the file and the reason in the status bar.
    showFailedSave(this, settings.saveSettings());
    QDialog::accept();
}

} // namespace kodeon
