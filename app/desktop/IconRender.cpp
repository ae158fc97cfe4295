// Build tool: renders the program's SVG icon into PNG files of the given sizes.
//   kodeon_icon_render ICON.svg OUTPUT_DIR SIZE...   writes OUTPUT_DIR/SIZExSIZE/kodeon.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Renders one SVG into a square PNG for each size given, and stops at the first that cannot be
// written, leaving the earlier ones in place. The offscreen platform is set before QGuiApplication
// is constructed, which is when Qt chooses it, so no display is needed.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: kodeon_icon_render ICON.svg OUTPUT_DIR SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kodeon_icon_render: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the icon draws
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Ends the painting before the image is saved.
        painter.end();
        // Both %2 marks take the one size: 48 gives OUTPUT_DIR/48x48.
        const QString dir = QStringLiteral("%1/%2x%2").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!QDir().mkpath(dir) || !image.save(dir + QStringLiteral("/kodeon.png"))) {
            std::fprintf(stderr, "kodeon_icon_render: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
