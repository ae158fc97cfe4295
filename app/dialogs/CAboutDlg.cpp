/*
 * Builds the whole box in the constructor from values read at that moment, so a later change of
 * icon or font is not picked up. The dialog font is set before the dialog units are measured,
 * because the margins and gaps derive from it.
 */
#include "app/dialogs/CAboutDlg.h"

#include "app/dialogs/DialogUnits.h"
#include "platform/gstreamer/GstRuntime.h"
#include "scan/Version.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QtGlobal>

namespace kodeon {

QString CAboutDlg::programVersion() {
    return QString::fromLatin1(engineVersion());
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, DialogUnits::dialogFlags()) {
    setWindowTitle(tr("关于 Kodeon"));
    setFont(DialogUnits::dialogFont());
    setModal(true);
    const DialogUnits du(font());

    // The icon on the left, the lines of text beside it, OK on the right below them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(du.x(11), du.y(10), du.x(11), du.y(7));
    auto* row = new QHBoxLayout;
    row->setSpacing(du.x(11));
    outer->addLayout(row);

    // With no application icon set the pixmap would be empty, so the style's computer icon takes
    // its place.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setPixmap(icon.pixmap(48, 48));
    iconLabel->setAlignment(Qt::AlignTop);
    row->addWidget(iconLabel);

    // The version is read only after ensure() reports success; otherwise a translated word takes
    // its place and the box still opens. The second argument of tr() is a note for translators and
    // is not displayed.
    const QString gstVersion = GstRuntime::ensure() ? QString::fromStdString(GstRuntime::version())
                                                    : tr("不可用", "GStreamer could not be started");
    auto* lines = new QVBoxLayout;
    lines->setSpacing(du.y(4));
    const auto addLine = [&](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(label);
    };
    addLine("name", tr("Kodeon %1 版").arg(programVersion()));
    addLine("authors", tr("版权所有 (C) 2026 Kodeon 作者"));
    addLine("licence", tr("本程序以 MIT 许可证发布。"));
    // qVersion() names the Qt library loaded at run time, not the headers compiled against. The
    // two-argument arg() fills both markers in one pass, so a percent sign inside a version is not
    // substituted again.
    addLine("versions", tr("使用 Qt %1，GStreamer %2").arg(QString::fromLatin1(qVersion()), gstVersion));
    row->addLayout(lines, 1);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    outer->addSpacing(du.y(7));
    outer->addLayout(buttons);
    // Keeps the dialog at its layout's size hint, so it fits the translated texts and cannot be
    // resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kodeon
