#include "app/QtEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QLoggingCategory>
#include <cstdlib>
#include <xcb/xcb.h>

namespace kodeon {

namespace {

// Whether the X server renders OpenGL in hardware: it offers direct rendering (DRI3 or DRI2). A virtual
// server (Xvfb, some remote sessions) offers neither.
bool hasDirectRendering() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return true; // nothing to decide on; Qt reports the display itself
    }
    bool found = false;
    for (const char* name : {"DRI3", "DRI2"}) {
        const xcb_query_extension_cookie_t cookie =
            xcb_query_extension(connection, static_cast<std::uint16_t>(qstrlen(name)), name);
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
            found = found || reply->present;
            free(reply);
        }
    }
    xcb_disconnect(connection);
    return found;
}

void appendFlag(QByteArray& flags, const char* flag) {
    if (!flags.isEmpty()) {
        flags.append(' ');
    }
    flags.append(flag);
}

} // namespace

std::string missingDisplay(const std::string& display) {
    std::string name = display;
    if (name.empty()) {
        const char* variable = std::getenv("DISPLAY");
        if (variable == nullptr || *variable == '\0') {
            return "kodeon: no X display: DISPLAY is not set";
        }
        name = variable;
    }
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "kodeon: cannot open the X display " + name;
    }
    return {};
}

void prepareQtEnvironment(bool engineMessages) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray given = flags;
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        if (!flags.contains("--disable-gpu") && !hasDirectRendering()) {
            // No hardware OpenGL: the browser engine renders without the GPU.
            appendFlag(flags, "--disable-gpu");
        }
        if (flags.contains("--disable-gpu")) {
            qputenv("QT_QUICK_BACKEND", "software");
        }
    }
    if (!engineMessages) {
        // Chromium's own log: fatal messages only, unless the flags say otherwise.
        if (!flags.contains("--log-level")) {
            appendFlag(flags, "--log-level=3");
        }
        // The engine's start-up report and every page's console messages ("js").
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                        "qt.webenginecontext.info=false\n"
                                                        "js=false"));
    }
    if (flags != given) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace kodeon
