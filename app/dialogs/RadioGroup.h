#pragma once
// One group of a settings dialog's radio buttons, each button standing for one code of a setting.
//
// The group is exclusive on its own (its own QButtonGroup): checking one of its buttons unchecks the others
// of the group and never a button of another group, even where the groups share a parent widget. It may
// have nothing checked, which is how it shows a code that none of its buttons carries; the user can then
// check one button but never uncheck the group again.
//
// Keyboard: only one button of the group is a Tab stop (the checked one, else the first), so Tab moves from
// group to group; the arrow keys move within the group and carry the check along (Qt's own handling of
// exclusive buttons), Space checks the focused button.
//
// Ownership: the buttons belong to their dialog; the group is a child of `parent`. User-interface thread.

#include <QButtonGroup>
#include <QObject>
#include <QRadioButton>
#include <optional>

namespace kodeon {

class RadioGroup : public QObject {
public:
    explicit RadioGroup(QObject* parent);

    void addButton(QRadioButton* button, int code);
    // Checks the button that carries `code` and unchecks the rest; with no such button none is checked.
    void select(int code);
    // The code of the checked button; nothing when no button is checked.
    std::optional<int> checkedCode() const;

private:
    void updateTabStop();

    QButtonGroup* group;
};

} // namespace kodeon
