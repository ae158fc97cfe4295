#pragma once
// One run of kodeon-scan: every file of the command line through the engine, results on the output,
// one line per bad file on the error stream, and the exit status.

#include "tools/FrameScanner.h"
#include "tools/ImageFrame.h"
#include "tools/ScanOptions.h"
#include "tools/StillSymbols.h"
#include "tools/VideoStream.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kodeon {

class ScreenGrabber;

class ScanSession {
public:
    static constexpr int kExitDecoded = 0; // something was decoded
    static constexpr int kExitError = 2;   // a bad argument or a file that could not be read or decoded
    static constexpr int kExitNothing = 4; // nothing was decoded

    // video: live input and video files (may be null: both are then refused as errors). screen: what
    // --screen grabs (may be null: --screen is then refused as an error).
    ScanSession(const ScanOptions& options, FrameScanner& scanner, std::ostream& out, std::ostream& err,
                VideoStream* video = nullptr, ScreenGrabber* screen = nullptr);

    // Scans one file: a YUV4MPEG2 clip or a video file (by its signature) or a still image. Only regular
    // files are read (opened without blocking). A file that cannot be read or decoded is reported on the
    // error stream in one line naming it, and counts as an error.
    void scanFile(const std::string& path);

    // Scans the live input of the options (--camera or --source) until it ends or is stopped.
    void scanLive();

    // Grabs the screen once and scans it as a still named "screen": the fitted frame, then, when that gives
    // nothing, the picture at its own resolution. A failed grab is reported as an error.
    void scanScreen();

    // Whether these first bytes of a file are the signature of a video container GStreamer may decode:
    // Matroska/WebM, Ogg, AVI, ISO base media (MP4, MOV).
    static bool isVideoContainer(std::string_view prefix);

    bool anyError() const { return anyError_; }
    bool anyDecoded() const { return anyDecoded_; }
    int exitStatus() const { return exitStatus(anyError_, anyDecoded_); }

    // An error in any file (or argument) wins over a decoded result, which wins over nothing.
    static int exitStatus(bool anyError, bool anyDecoded);

    // The whole program: the arguments after the program name in, the exit status out.
    static int runCommand(const std::vector<std::string>& args, FrameScanner& scanner, std::ostream& out,
                          std::ostream& err, std::string_view version, VideoStream* video = nullptr,
                          ScreenGrabber* screen = nullptr);

    // Median of the durations (the mean of the two middle ones for an even count); 0 when empty.
    static std::int64_t median(std::vector<std::int64_t> values);

private:
    void scanImage(const std::string& path, std::FILE* file, std::uint64_t length);
    void scanClip(const std::string& path, std::istream& in);
    // A video through the VideoStream, every frame into the clip callback; false when it failed.
    bool streamVideo(const std::string& label, const VideoStream::Request& request,
                     const std::function<bool()>& shouldStop, std::string& error, VideoStream::End& end);
    Throttle clipThrottle();
    // Runs the still path `runs` times on the current frame; the nanoseconds of each run are appended.
    std::optional<FrameScanner::Bytes> timeStill(int runs, std::vector<std::int64_t>& nanoseconds);
    // A still the frame did not read, at its own resolution: the file decoded once more into a grey
    // picture, read `runs` times by the second chance (the nanoseconds of each run added to those of the
    // frame's). False when the file no longer decodes (reported).
    // The still's own picture read by the second chance once per timed run (each run's time added to its
    // entry of nanoseconds); the first run's text, when it gives one, becomes the result.
    void timeOwnPicture(const BitImage& grey, std::vector<std::int64_t>& nanoseconds,
                        std::optional<FrameScanner::Bytes>& result);
    bool readOwnPicture(const std::string& path, std::FILE* file, std::uint64_t length,
                        std::vector<std::int64_t>& nanoseconds, std::optional<FrameScanner::Bytes>& result);
    // --all: every symbol of the still, the second chance's readings of its frame and, for a picture larger
    // than the frame, of the picture at its own resolution, `runs` times each (their nanoseconds added to
    // the still's); `own` is the picture's size, `fitted` the size it was fitted into the frame from. Leaves
    // them in symbols_, the still's result among them (StillSymbols::withFirst). False when the file no
    // longer decodes (reported). ownPicture, when given, is the picture at its own resolution already (the
    // screen's), and the file is not read.
    bool listSymbols(const std::string& path, std::FILE* file, std::uint64_t length, std::pair<int, int> own,
                     std::pair<int, int> fitted, std::vector<std::int64_t>& nanoseconds,
                     const std::optional<FrameScanner::Bytes>& first, const BitImage* ownPicture = nullptr);
    void emit(const std::string& path, int frame, const std::optional<FrameScanner::Bytes>& bytes,
              std::int64_t nanoseconds, DecodeStage stage);
    // One record for a text: the bytes (nothing when none was decoded) and their decoded-text value.
    void emitValue(const std::string& path, int frame, const std::optional<FrameScanner::Bytes>& bytes,
                   const DecodedText& value, std::int64_t nanoseconds, DecodeStage stage);
    // Leaves out of an --all list the parts of the whole message it holds.
    static void dropJoinedParts(std::vector<SymbolReading>& symbols);
    // The parts of unfinished sequences, each printed as a text of its own marked incomplete (a still's
    // with its time, a clip's, printed when the clip ends, with none).
    void emitParts(const std::string& path, const std::vector<FrameScanner::Part>& parts,
                   std::int64_t nanoseconds = 0);
    // The scanner's lines about refused sequences, on the error stream (they do not count as errors).
    void printNotes(const std::string& path);
    void report(const std::string& path, const std::string& reason);

    const ScanOptions& options_;
    FrameScanner& scanner_;
    VideoStream* video_;
    ScreenGrabber* screen_;
    std::ostream& out_;
    std::ostream& err_;
    ImageFrame frame_;
    std::vector<unsigned char> planes_;
    std::optional<Throttle> saved_;
    bool anyError_ = false;
    bool anyDecoded_ = false;
    DecodeStage stillStage_ = DecodeStage::None;        // of the first run on the current still
    std::optional<std::vector<SymbolReading>> symbols_; // --all: every symbol of the current still
    std::atomic<int> accepted_{0}; // results of the live input so far (written by the streaming thread)
};

} // namespace kodeon
