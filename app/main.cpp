// kodeon: the desktop program.

#include "app/CKodeonApp.h"
#include "app/QtEnvironment.h"
#include "app/StartOptions.h"
#include "app/dialogs/Translations.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/Version.h"
#include "settings/ScanSettings.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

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

    kodeon::prepareQtEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kodeon"));
    QApplication::setApplicationVersion(QString::fromLatin1(kodeon::engineVersion()));
    QApplication::setDesktopFileName(QStringLiteral("kodeon"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kodeon.svg")));
    kodeon::installTranslations(app);

    kodeon::CKodeonApp kodeon(kodeon::ScanSettings::instance(), kodeon::CSampleGrabberCB::instance(),
                              options);
    if (!kodeon.InitInstance()) {
        return 1;
    }
    return app.exec();
}
