#include "app/dialogs/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace kodeon {

QFont DialogUnits::dialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(10);
    return font;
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
