#pragma once
// The preview pane: a native child window that shows the live camera picture. It owns the capture graph,
// builds it once it has its native window, keeps the picture at the pane's size and tears the graph down
// when it is destroyed (the pipeline stops before anything else goes). A graph that cannot be built is
// told of in one warning box with GStreamer's reason (and on standard error); errors after the start end
// capture without a message box; the pane tells of them through captureEnded().
//
// User-interface thread only. The graph's frames run on its streaming thread into the frame callback; the
// pane never touches them.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QMessageBox;

namespace kodeon {

class CaptureGraph;
struct CaptureSource;
class CSampleGrabberCB;

class CLeftView : public QWidget {
    Q_OBJECT
public:
    CLeftView(CSampleGrabberCB& callback, QWidget* parent = nullptr);
    ~CLeftView() override;

    // Builds and starts the capture graph from the source into this pane's native window. Returns the
    // graph's result: 0 running, 1 no camera (nothing is shown), anything else a failure whose message
    // was shown, with its reason (startFailure() is set before the message goes out). A second call does
    // nothing and returns 0.
    int buildGraph(const CaptureSource& source);
    // Why the last buildGraph failed (GStreamer's reason, else the graph's message); empty when it did not.
    const QString& startFailure() const { return startFailure_; }
    // Stops the graph and releases it; the pane stays empty. Safe to call more than once.
    void teardownGraph();

    // The scan toggle of the pane: flips the pane's flag and runs or pauses the graph.
    void toggleScanning();
    bool isScanning() const { return scanning; }
    bool hasGraph() const { return graph != nullptr; }
    // Whether pictures are still coming: a graph that has not ended (a finite source's end, an error).
    bool isCapturing() const { return graph != nullptr && !ended; }
    // How capture ended after its start: empty for a source that came to its end, else the error.
    const QString& endDetail() const { return endDetail_; }
    // The running graph's stream time in seconds (-1 without one): how far the source has come.
    double streamTime() const;

    // Where the graph's build messages go, each with the reason of the failure (empty when there is
    // none): by default a warning box with the application title, and a line on standard error.
    using MessageSink = std::function<void(const QString& message, const QString& reason)>;
    void setMessageSink(MessageSink sink) { messageSink = std::move(sink); }
    // The default sink's box, not yet shown: for tests.
    static std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& message,
                                                       const QString& reason);
    // Called before the graph is paused or torn down, so that a send waiting on the window is answered
    // first and the streaming thread never waits on the user-interface thread while it waits for it.
    void setBeforeGraphWaits(std::function<void()> hook) { beforeGraphWaits = std::move(hook); }

signals:
    // Capture ended after its start (the source's end, or an error: the text says which).
    void captureEnded(const QString& detail);

protected:
    void resizeEvent(QResizeEvent* event) override;
    QPaintEngine* paintEngine() const override { return nullptr; }

private:
    class Messages;
    void pollGraph();

    CSampleGrabberCB& callback;
    std::unique_ptr<Messages> messages;
    std::unique_ptr<CaptureGraph> graph;
    bool scanning = true;
    bool ended = false;  // capture ended after its start (captureEnded was emitted)
    QString endDetail_;
    MessageSink messageSink;
    QStringList pendingMessages; // the graph's messages during buildGraph, shown once its reason is known
    QString startFailure_;
    std::function<void()> beforeGraphWaits;
};

} // namespace kodeon
