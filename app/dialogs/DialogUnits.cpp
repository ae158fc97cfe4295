#include "app/dialogs/DialogUnits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

namespace kodeon {

QFont DialogUnits::dialogFont() {
    QFont font;
    // The family the desktop's general font resolves to ("Sans Serif" is only an alias, which a family
    // list would pass over for the Chinese faces behind it).
    QStringList families{QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family()};
    families << QStringLiteral("SimSun") << QStringLiteral("宋体") << QStringLiteral("Noto Serif CJK SC")
             << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Zen Hei");
    font.setFamilies(families);
    font.setPointSize(10);
    return font;
}

Qt::WindowFlags DialogUnits::dialogFlags() {
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    baseHeight = metrics.height();
}

int DialogUnits::x(int units) const {
    return units * baseWidth / 4;
}

int DialogUnits::y(int units) const {
    return units * baseHeight / 8;
}

} // namespace kodeon
