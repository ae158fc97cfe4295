#pragma once
// The settings dialogs' font, window flags and their spacing in dialog units.
//
// The dialogs were laid out in dialog units of a 10-point Song typeface: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height. The layouts use these units
// for indents and gaps only, so that the arrangement keeps its proportions while every widget takes the size
// its (possibly translated) text needs. Value type; used on the user-interface thread.

#include <QFont>

namespace kodeon {

class DialogUnits {
public:
    // 10 points: the desktop's sans-serif family for Latin text, and for Chinese (which it lacks) SimSun
    // when the machine has it, else a Debian CJK font (Noto Serif CJK SC, Noto Sans CJK SC, WenQuanYi Zen
    // Hei). A family list: each character takes the first family that has it.
    static QFont dialogFont();
    // A fixed-size dialog's window: title, system menu and close button; no minimize or maximize button.
    static Qt::WindowFlags dialogFlags();

    explicit DialogUnits(const QFont& font);

    // Pixels for a horizontal and a vertical distance given in dialog units.
    int x(int units) const;
    int y(int units) const;

private:
    int baseWidth;  // average width of "A".."Z", "a".."z", in pixels
    int baseHeight; // line height, in pixels
};

} // namespace kodeon
