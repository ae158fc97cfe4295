#include "app/QtEnvironment.h"

#include <QApplication>
#include <QByteArray>

namespace kodeon {

void prepareQtEnvironment() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu") &&
        !qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace kodeon
