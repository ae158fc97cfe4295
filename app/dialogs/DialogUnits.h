#pragma once
// The settings dialogs' font and their spacing in dialog units.
//
// The dialogs were laid out in dialog units of a 10-point Song typeface: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height. The layouts use these units
// for indents and gaps only, so that the arrangement keeps its proportions while every widget takes the size
// its (possibly translated) text needs. Value type; used on the user-interface thread.

#include <QFont>

namespace kodeon {

class DialogUnits {
public:
    // SimSun when the machine has it, else a Debian CJK font (Noto Serif CJK SC, Noto Sans CJK SC, WenQuanYi
    // Zen Hei), 10 points.
    static QFont dialogFont();

    explicit DialogUnits(const QFont& font);

    // Pixels for a horizontal and a vertical distance given in dialog units.
    int x(int units) const;
    int y(int units) const;

private:
    int baseWidth;  // average width of "A".."Z", "a".."z", in pixels
    int baseHeight; // line height, in pixels
};

} // namespace kodeon
