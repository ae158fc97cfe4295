#include "app/CLeftView.h"

#include "app/AppStrings.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>
#include <X11/Xlib.h>

namespace kodeon {

CLeftView::CLeftView(CSampleGrabberCB& callback, QWidget* parent) : QWidget(parent), callback(callback) {
    // The video sink draws into this window itself: Qt must neither paint it nor give it a background.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Until a picture arrives the pane is black; the X server clears it itself, Qt never paints it.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            XSetWindowBackground(display, static_cast<Window>(winId()),
                                 BlackPixel(display, DefaultScreen(display)));
            XClearWindow(display, static_cast<Window>(winId()));
        }
    }
    messageSink = [this](const QString& text) {
        QMessageBox::information(window(), applicationTitle(), text, QMessageBox::Ok);
    };
}

CLeftView::~CLeftView() {
    teardownGraph();
}

int CLeftView::buildGraph(const CaptureSource& source) {
    if (graph) {
        return 0;
    }
    graph = std::make_unique<CaptureGraph>(callback, static_cast<CaptureMessages&>(*this));
    const int result = graph->buildGraph(source, static_cast<unsigned long>(winId()));
    if (result == 0) {
        graph->resizeVideoWindow(width(), height());
        if (!scanning) {
            graph->pause();
        }
    }
    return result;
}

void CLeftView::teardownGraph() {
    if (!graph) {
        return;
    }
    if (beforeGraphWaits) {
        beforeGraphWaits();
    }
    graph.reset();
}

void CLeftView::toggleScanning() {
    scanning = !scanning;
    if (!graph) {
        return;
    }
    if (scanning) {
        graph->run();
    } else {
        if (beforeGraphWaits) {
            beforeGraphWaits();
        }
        graph->pause();
    }
}

void CLeftView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (graph) {
        graph->resizeVideoWindow(event->size().width(), event->size().height());
    }
}

void CLeftView::showCaptureMessage(const std::string& text) {
    if (messageSink) {
        messageSink(QString::fromStdString(text));
    }
}

} // namespace kodeon
