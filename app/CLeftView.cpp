#include "app/CLeftView.h"

#include "app/AppStrings.h"
#include "capture/CaptureGraph.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QResizeEvent>
#include <QSpacerItem>
#include <cstdio>
#include <utility>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace kodeon {

// The graph's build messages, kept during buildGraph until the failure's reason is known.
class CLeftView::Messages : public CaptureMessages {
public:
    explicit Messages(CLeftView& view) : view(view) {}
    void showMessage(std::string_view text) override {
        view.pendingMessages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    messageSink = [this](const QString& message, const QString& reason) {
        const QByteArray line =
            (reason.isEmpty() ? message : message + QStringLiteral(": ") + reason).toUtf8();
        std::fprintf(stderr, "kodeon: capture: %s\n", line.constData());
        makeMessageBox(window(), message, reason)->exec();
    };
}

std::unique_ptr<QMessageBox> CLeftView::makeMessageBox(QWidget* parent, const QString& message,
                                                       const QString& reason) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, applicationTitle(), message,
                                             QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("captureMessage"));
    // The reason may quote the source's description: shown as it is, never as markup.
    box->setTextFormat(Qt::PlainText);
    if (!reason.isEmpty()) {
        box->setInformativeText(reason);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    // A box only as wide as its short message would cut its title: it is made at least as wide as the
    // title with the title bar's buttons beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int titleWidth = box->fontMetrics().horizontalAdvance(applicationTitle()) * 3 / 2 + 160;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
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
    pendingMessages.clear();
    startFailure_.clear();
    const int result = graph->buildGraph(source, static_cast<std::uintptr_t>(winId()));
    const QStringList messagesShown = std::exchange(pendingMessages, {});
    if (result != 0 && result != 1) {
        const QString reason = QString::fromStdString(graph->status().detail);
        startFailure_ = !reason.isEmpty()          ? reason
                        : !messagesShown.isEmpty() ? messagesShown.back()
                                                   : QStringLiteral("error %1").arg(result);
        for (qsizetype i = 0; i < messagesShown.size(); ++i) {
            // The reason goes with the last message, the one of the step that failed.
            if (messageSink) {
                messageSink(messagesShown[i], i + 1 == messagesShown.size() ? reason : QString());
            }
        }
    } else if (messageSink) {
        for (const QString& message : messagesShown) {
            messageSink(message, QString());
        }
    }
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
        ended = true;
        endDetail_ = QString::fromStdString(status.detail);
        emit captureEnded(endDetail_);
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
