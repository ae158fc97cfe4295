#include "app/QtEnvironment.h"

#include <QApplication>
#include <QByteArray>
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

} // namespace

void prepareQtEnvironment() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu") && !hasDirectRendering()) {
            // No hardware OpenGL: the browser engine renders without the GPU.
            flags.append(flags.isEmpty() ? "--disable-gpu" : " --disable-gpu");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
        if (flags.contains("--disable-gpu")) {
            qputenv("QT_QUICK_BACKEND", "software");
        }
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace kodeon
