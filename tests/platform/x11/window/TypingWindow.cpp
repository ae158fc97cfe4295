// A window for the typing tests: a Qt widget titled by its first argument that prints, for every key
// press it receives, one line "key <text as UTF-8 in hex>" (Tab gives 09, Return 0d), and "ready <window
// id>" once it is shown. A real program's receiving end, with Qt's own keyboard handling.

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class KeyLog : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QByteArray text = event->text().toUtf8();
        std::printf("key %s\n", text.isEmpty() ? "-" : text.toHex().constData());
        std::fflush(stdout);
    }
    bool focusNextPrevChild(bool) override { return false; } // Tab reaches keyPressEvent
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KeyLog window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Typing window"));
    window.resize(300, 80);
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    QTimer::singleShot(200, [&window] {
        std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}
