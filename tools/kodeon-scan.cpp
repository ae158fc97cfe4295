// kodeon-scan: reads QR Code symbols in still images, video clips and files, and live video with Kodeon's
// engine.
// `kodeon-scan --help` describes the options, the input rules, the output and the exit status.

#include "scan/Version.h"
#include "tools/EngineFrameScanner.h"
#include "tools/ScanSession.h"
#if KODEON_HAVE_CAPTURE
#include "tools/CaptureVideoStream.h"
#endif
#if KODEON_HAVE_SCREEN
#include "platform/screen/SessionScreenGrabber.h"
#endif

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
        kodeon::EngineFrameScanner scanner;
#if KODEON_HAVE_CAPTURE
        kodeon::CaptureVideoStream video;
        kodeon::VideoStream* videoStream = &video;
#else
        kodeon::VideoStream* videoStream = nullptr;
#endif
#if KODEON_HAVE_SCREEN
        // The session's kind (X11 or Wayland) is read from the environment once, here.
        kodeon::SessionScreenGrabber screen;
        kodeon::ScreenGrabber* screenGrabber = &screen;
#else
        kodeon::ScreenGrabber* screenGrabber = nullptr;
#endif
        return kodeon::ScanSession::runCommand(args, scanner, std::cout, std::cerr, kodeon::engineVersion(),
                                               videoStream, screenGrabber);
    } catch (const std::exception& e) {
        std::cerr << "kodeon-scan: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "kodeon-scan: unexpected error\n";
    }
    return kodeon::ScanSession::kExitError;
}
