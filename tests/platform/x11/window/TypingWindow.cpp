// A window for the typing tests: a Qt widget titled by its first argument that prints, for every key
// press it receives, one line "key <text as UTF-8 in hex>" ("key -" for a key without text, such as Shift;
// Tab gives 09, Return 0d), and "ready <window id>" once it is shown. A real program's receiving end, with
// Qt's own keyboard handling.
//
//   kodeon_typing_window TITLE [--close-after N] [--full-screen]
//
// --close-after N: after the N-th key with text the window prints "closing" and the program ends (its
// window goes), as a form that closes itself once it has what it wanted. --full-screen: the window covers
// the whole screen.

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class KeyLog : public QWidget {
public:
    explicit KeyLog(long closeAfter) : closeAfter_(closeAfter) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (closing_) {
            return;
        }
        const QByteArray text = event->text().toUtf8();
        std::printf("key %s\n", text.isEmpty() ? "-" : text.toHex().constData());
        if (!text.isEmpty() && closeAfter_ > 0 && ++keys_ == closeAfter_) {
            closing_ = true;
            std::printf("closing\n");
            QCoreApplication::quit();
        }
        std::fflush(stdout);
    }
    bool focusNextPrevChild(bool) override { return false; } // Tab reaches keyPressEvent

private:
    long closeAfter_;
    long keys_ = 0;
    bool closing_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    long closeAfter = 0;
    bool fullScreen = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--close-after") == 0 && i + 1 < argc) {
            closeAfter = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--full-screen") == 0) {
            fullScreen = true;
        }
    }
    KeyLog window(closeAfter);
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Typing window"));
    if (fullScreen) {
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    } else {
        window.resize(300, 80);
    }
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    QTimer::singleShot(200, [&window] {
        std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}
