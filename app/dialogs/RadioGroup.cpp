/*
 * Uses each setting code directly as the button's id in a QButtonGroup, so no separate table links
 * buttons to codes. Adding, selecting and toggling all end in updateTabStop, which keeps keyboard
 * focus in step with the check.
 */
#include "app/dialogs/RadioGroup.h"

#include <QAbstractButton>

namespace kodeon {

RadioGroup::RadioGroup(QObject* parent) : QObject(parent), group(new QButtonGroup(this)) {
    group->setExclusive(true);
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool) { updateTabStop(); });
}

void RadioGroup::addButton(QRadioButton* button, int code) {
    // The code must not be -1, which QButtonGroup takes as a request to assign an id itself.
    group->addButton(button, code);
    updateTabStop();
}

void RadioGroup::select(int code) {
    // An exclusive group refuses to uncheck its checked button; lift that for the moment of the change.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(group->id(button) == code);
    }
    group->setExclusive(true);
    // Settles the Tab stop after the loop's intermediate states: with codes 1, 2 and 3, select(4)
    // leaves nothing checked and the first button reachable.
    updateTabStop();
}

std::optional<int> RadioGroup::checkedCode() const {
    QAbstractButton* checked = group->checkedButton();
    if (checked == nullptr) {
        return std::nullopt;
    }
    return group->id(checked);
}

void RadioGroup::updateTabStop() {
    const QList<QAbstractButton*> buttons = group->buttons();
    if (buttons.isEmpty()) {
        return;
    }
    QAbstractButton* stop = group->checkedButton() != nullptr ? group->checkedButton() : buttons.first();
    for (QAbstractButton* button : buttons) {
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

} // namespace kodeon
