#pragma once
// The codes read on the screen, offered in a list docked below the panes when the screen held more than
// one: each entry shows a code's text for people (one line, cut with an ellipsis where it is long; the whole
// text as its tool tip). Choosing an entry (a click, or Enter on it) asks for that code to be opened; the
// code opened is the current entry. Hidden while there is at most one code.
//
// User-interface thread only; owned by the main window.

#include "app/ScreenScan.h"

#include <QDockWidget>
#include <QList>

class QListWidget;

namespace kodeon {

class ScreenCodesList : public QDockWidget {
    Q_OBJECT
public:
    explicit ScreenCodesList(QWidget* parent = nullptr);

    // Shows these codes, the first as the current entry; hides the list when there are fewer than two.
    void showCodes(const QList<ScreenCode>& codes);
    const QList<ScreenCode>& codes() const { return codes_; }
    QListWidget* list() const { return list_; }

signals:
    // The user chose the code at this index of codes().
    void chosen(int index);

private:
    QListWidget* list_;
    QList<ScreenCode> codes_;
};

} // namespace kodeon
