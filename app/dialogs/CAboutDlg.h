#pragma once
// The about box "关于 Kodeon": the program's icon, its name and version, the authors and the licence, the
// versions of Qt and GStreamer in use, and OK.
//
// Modal; create one for each opening and call exec(). User-interface thread only.

#include <QDialog>

namespace kodeon {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);

    // The program's version: the project's version in CMake, the one `kodeon --version` and kodeon-scan
    // print.
    static QString programVersion();
};

} // namespace kodeon
