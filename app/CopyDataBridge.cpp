/*
 * Connects the X11 copy-data receiver to the main window. An application-wide native event filter
 * passes each xcb event to the receiver, whose callback opens messages meant for the frame's
 * window and then answers the sender. The text shown comes from a matching stored scan if there is
 * one, else from the sender's segment map.
 */
#include "app/CopyDataBridge.h"

#include "app/CMainFrame.h"
#include "app/web/ScannedTexts.h"
#include "decode/DecodedText.h"
#include "delivery/TextConverter.h"
#include "platform/x11/X11CopyDataReceiver.h"

#include <QCoreApplication>

namespace kodeon {

namespace {

// The text as people read it, from the bytes the window keeps and the sender's segment map (cut to them).
QString readableText(const std::string& bytes, const std::vector<CopyDataSegment>& map) {
    // Without a map the result is empty, and the frame then derives a reading from the bytes
    // itself.
    if (map.empty()) {
        return {};
    }
    std::vector<TextSegment> segments;
    for (const CopyDataSegment& s : map) {
        // Clamping keeps ranges inside the cut text: with 10 bytes, 4..12 becomes 4..10, while
        // 12..15 or a reversed range becomes empty and is dropped.
        const std::size_t begin = std::min<std::size_t>(s.begin, bytes.size());
        const std::size_t end = std::min<std::size_t>(std::max(s.end, s.begin), bytes.size());
        if (begin < end) {
            segments.push_back({static_cast<SegmentMode>(s.mode), begin, end, begin, end, s.eci});
        }
    }
    const DecodedText text(bytes, static_cast<int>(bytes.size() + DecodedText::kTrailingNuls), segments,
                           bytes);
    return QString::fromStdString(TextConverter::toUtf8(text));
}

} // namespace

struct CopyDataBridge::Receiver {
    // The callback holds the frame by reference, so the frame must outlive this receiver.
    Receiver(CMainFrame& frame, const ScannedTexts* scanned)
        : scanned(scanned),
          receiver([this, &frame](const X11CopyDataReceiver::Message& m) { handle(frame, m); }) {}

    void handle(CMainFrame& frame, const X11CopyDataReceiver::Message& m) {
        if (m.window == static_cast<WindowId>(frame.winId())) {
            QByteArray data(m.bytes.data(), static_cast<qsizetype>(m.bytes.size()));
            std::string kept = m.bytes.substr(0, CMainFrame::kMaxReceivedBytes);
            // Same cut as receiveCopyData makes, so lookup and segment offsets refer to the bytes
            // the frame keeps; without a NUL, find gives npos and everything stays.
            kept = kept.substr(0, kept.find('\0'));
            const std::optional<DecodedText> scan = scanned ? scanned->find(kept) : std::nullopt;
            frame.receiveCopyData(data, scan ? QString::fromStdString(TextConverter::toUtf8(*scan))
                                             : readableText(kept, m.segments));
        }
        // The navigation has started (or the message was not for the main window): release the sender.
        receiver.answer(m.ticket);
    }

    const ScannedTexts* scanned;
    X11CopyDataReceiver receiver;
};

CopyDataBridge::CopyDataBridge(CMainFrame& frame, const ScannedTexts* scanned)
    : receiver(std::make_unique<Receiver>(frame, scanned)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool CopyDataBridge::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    return receiver->receiver.handleEvent(message);
}

void CopyDataBridge::abortPending() {
    receiver->receiver.abortPending();
}

CopyDataBridge::~CopyDataBridge() {
    // The application object may already be gone here, in which case there is no filter to remove.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

} // namespace kodeon
