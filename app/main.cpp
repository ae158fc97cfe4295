// kodeon: the desktop program.
//
// Exit status: 0 when the window was closed or the program was asked to end (SIGTERM, SIGINT, SIGHUP); 1
// when there is no X display, when the display is lost while the program runs (one line says so) or when
// the window could not be made; 2 for a bad argument.

#include "app/CKodeonApp.h"
#include "app/ExitHook.h"
#include "app/HeldFrame.h"
#include "app/LostDisplay.h"
#include "app/QtEnvironment.h"
#include "app/StartOptions.h"
#include "app/TerminationSignals.h"
#include "app/dialogs/Translations.h"
#include "capture/DeliveryGate.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/Version.h"
#include "settings/ScanSettings.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const kodeon::StartOptions options = kodeon::StartOptions::parse(args);
    switch (options.action) {
    case kodeon::StartOptions::Action::Help:
        std::fputs(kodeon::StartOptions::helpText().c_str(), stdout);
        return 0;
    case kodeon::StartOptions::Action::Version:
        std::printf("kodeon %s\n", kodeon::engineVersion());
        return 0;
    case kodeon::StartOptions::Action::Error:
        std::fprintf(stderr, "kodeon: %s\nTry 'kodeon --help'.\n", options.error.c_str());
        return 2;
    case kodeon::StartOptions::Action::Run:
        break;
    }
    const std::string missing = kodeon::missingDisplay(options.display);
    if (!missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }

    // The statics the streaming thread reads exist before the exit hook is registered, so the hook runs
    // before their destructors on every way the process ends.
    kodeon::ScanSettings& settings = kodeon::ScanSettings::instance();
    kodeon::CSampleGrabberCB& callback = kodeon::CSampleGrabberCB::instance();
    kodeon::ExitHook::install();
    kodeon::HeldFrame::installIfAsked(kodeon::DeliveryGate::process());

    kodeon::prepareQtEnvironment(options.verbose);
    const char* variable = std::getenv("DISPLAY");
    kodeon::LostDisplay::watchStart(!options.display.empty() ? options.display : variable ? variable : "");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kodeon"));
    QApplication::setApplicationVersion(QString::fromLatin1(kodeon::engineVersion()));
    QApplication::setDesktopFileName(QStringLiteral("kodeon"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kodeon.svg")));
    kodeon::LostDisplay::install();
    kodeon::TerminationSignals termination;
    kodeon::installTranslations(app);

    kodeon::CKodeonApp kodeon(settings, callback, options);
    if (!kodeon.InitInstance()) {
        return 1;
    }
    if (termination.received()) {
        return 0; // asked to end during start-up
    }
    const int status = app.exec();
    kodeon::LostDisplay::endOfEventLoop();
    return status;
}
