#include "app/CLeftView.h"

#include "app/AppStrings.h"
#include "capture/CaptureGraph.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QResizeEvent>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace kodeon {

// The graph's build messages, shown on the user-interface thread inside buildGraph.
class CLeftView::Messages : public CaptureMessages {
public:
    explicit Messages(CLeftView& view) : view(view) {}
    void showMessage(std::string_view text) override {
        if (view.messageSink) {
            view.messageSink(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
    }

private:
    CLeftView& view;
};

CLeftView::CLeftView(CSampleGrabberCB& callback, QWidget* parent)
    : QWidget(parent), callback(callback), messages(std::make_unique<Messages>(*this)) {
    // The video sink draws into this window itself: Qt must neither paint it nor give it a background.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Until a picture arrives the pane is black; the X server clears it itself.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            const auto window = static_cast<Window>(winId());
            XSetWindowBackground(display, window, BlackPixel(display, DefaultScreen(display)));
            XClearWindow(display, window);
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
    graph = std::make_unique<CaptureGraph>(callback, *messages);
    // The listener may run on any thread: it only asks the user-interface thread to look.
    QPointer<CLeftView> self(this);
    graph->setStatusListener([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) {
                    self->pollGraph();
                }
            },
            Qt::QueuedConnection);
    });
    const int result = graph->buildGraph(source, static_cast<std::uintptr_t>(winId()));
    if (result == 0) {
        const qreal ratio = devicePixelRatioF();
        graph->resizeVideoWindow(qRound(width() * ratio), qRound(height() * ratio));
        if (!scanning) {
            graph->pause();
        }
    }
    return result;
}

double CLeftView::streamTime() const {
    return graph ? graph->streamTime() : -1.0;
}

void CLeftView::pollGraph() {
    if (!graph) {
        return;
    }
    const CaptureStatus status = graph->poll();
    if (status.state == CaptureStatus::State::Failed || status.state == CaptureStatus::State::Ended) {
        emit captureEnded(QString::fromStdString(status.detail));
    }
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
        const qreal ratio = devicePixelRatioF();
        graph->resizeVideoWindow(qRound(event->size().width() * ratio),
                                 qRound(event->size().height() * ratio));
    }
}

} // namespace kodeon
