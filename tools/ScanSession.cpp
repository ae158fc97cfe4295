#include "tools/ScanSession.h"

#include "tools/JsonWriter.h"
#include "tools/StillImage.h"
#include "tools/Y4mReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kodeon {

namespace {

constexpr std::string_view kProgram = "kodeon-scan";
constexpr std::string_view kY4mSignature = "YUV4MPEG2";

using Clock = std::chrono::steady_clock;

std::int64_t nanosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// A file name or a quoted piece of a file as part of one printable line: control characters become '?'.
std::string printable(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            c = '?';
        }
    }
    return name;
}

std::string systemReason(int error, std::string_view fallback) {
    return error != 0 ? std::string(std::strerror(error)) : std::string(fallback);
}

} // namespace

ScanSession::ScanSession(const ScanOptions& options, FrameScanner& scanner, std::ostream& out,
                         std::ostream& err, VideoStream* video)
    : options_(options), scanner_(scanner), video_(video), out_(out), err_(err) {}

bool ScanSession::isVideoContainer(std::string_view prefix) {
    const auto at = [&](std::size_t offset, std::string_view magic) {
        return prefix.size() >= offset + magic.size() && prefix.substr(offset, magic.size()) == magic;
    };
    return at(0, "\x1A\x45\xDF\xA3") ||        // EBML: Matroska, WebM
           at(0, "OggS") ||                    // Ogg
           (at(0, "RIFF") && at(8, "AVI ")) || // AVI
           at(4, "ftyp");                      // ISO base media: MP4, MOV
}

int ScanSession::exitStatus(bool anyError, bool anyDecoded) {
    return anyError ? kExitError : anyDecoded ? kExitDecoded : kExitNothing;
}

std::int64_t ScanSession::median(std::vector<std::int64_t> values) {
    if (values.empty()) {
        return 0;
    }
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const std::int64_t upper = values[mid];
    if (values.size() % 2 != 0) {
        return upper;
    }
    const std::int64_t lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return lower + (upper - lower) / 2;
}

void ScanSession::report(const std::string& path, const std::string& reason) {
    anyError_ = true;
    err_ << kProgram << ": " << printable(path) << ": " << printable(reason) << '\n';
    err_.flush();
}

void ScanSession::scanFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        report(path, "is a directory");
        return;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        report(path, "cannot open: " + systemReason(errno, "unknown error"));
        return;
    }
    char prefix[12] = {}; // enough for every signature tested below
    in.read(prefix, static_cast<std::streamsize>(sizeof prefix));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) {
        report(path, "read error");
        return;
    }
    if (got == 0) {
        report(path, "empty file");
        return;
    }
    in.clear();
    if (!in.seekg(0)) {
        report(path, "cannot read from the start again");
        return;
    }
    const std::string_view head(prefix, got);
    if (head.starts_with(kY4mSignature)) {
        scanClip(path, in);
    } else if (isVideoContainer(head)) {
        in.close();
        std::string error;
        VideoStream::End end = VideoStream::End::Finished;
        if (!streamVideo(
                path, {VideoStream::Kind::File, path}, [] { return false; }, error, end)) {
            report(path, error); // results of the frames before it stand
        }
    } else {
        scanImage(path, in);
    }
}

void ScanSession::scanImage(const std::string& path, std::istream& in) {
    std::vector<unsigned char> bytes;
    constexpr std::size_t kChunk = 1 << 16;
    while (in) {
        const std::size_t at = bytes.size();
        if (at > kMaxImageFileBytes) {
            report(path, "file too large for an image");
            return;
        }
        bytes.resize(at + kChunk);
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(kChunk));
        bytes.resize(at + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        report(path, "read error");
        return;
    }
    std::string error;
    const std::optional<StillImage> image = StillImage::decode(bytes, error);
    if (!image) {
        report(path, error);
        return;
    }
    frame_.assign(image->pixels(), image->width(), image->height(), image->channels());
    std::vector<std::int64_t> nanoseconds;
    const std::optional<FrameScanner::Bytes> result = timeStill(options_.repeat, nanoseconds);
    emit(path, 0, result, median(nanoseconds), stillStage_);
}

std::optional<FrameScanner::Bytes> ScanSession::timeStill(int runs, std::vector<std::int64_t>& nanoseconds) {
    std::optional<FrameScanner::Bytes> first;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        std::optional<FrameScanner::Bytes> result = scanner_.scanStill(frame_.data(), frame_.size());
        nanoseconds.push_back(nanosecondsSince(start));
        if (run == 0) {
            first = std::move(result);
            stillStage_ = scanner_.lastStillStage();
        }
    }
    return first;
}

Throttle ScanSession::clipThrottle() {
    Throttle throttle;
    if (!options_.speed || !options_.delay) {
        if (!saved_) {
            saved_ = scanner_.savedThrottle();
        }
        throttle = *saved_;
    }
    throttle.speed = options_.speed.value_or(throttle.speed);
    throttle.delay = options_.delay.value_or(throttle.delay);
    return throttle;
}

void ScanSession::scanClip(const std::string& path, std::istream& in) {
    Y4mReader reader(in);
    if (!reader.readHeader()) {
        report(path, reader.error());
        return;
    }
    scanner_.beginClip(clipThrottle());
    while (true) {
        const Y4mReader::Next next = reader.readFrame(planes_);
        if (next == Y4mReader::Next::End) {
            break;
        }
        if (next == Y4mReader::Next::Error) {
            report(path, reader.error()); // results of the frames before it stand
            break;
        }
        const int index = reader.framesRead() - 1;
        frame_.assignYuv420(planes_.data(), reader.width(), reader.height());
        const Clock::time_point start = Clock::now();
        const std::optional<FrameScanner::Bytes> accepted =
            scanner_.feedClipFrame(frame_.data(), frame_.size());
        std::vector<std::int64_t> nanoseconds{nanosecondsSince(start)};
        if (accepted) {
            // Further runs of the same frame on the still path, which leaves the clip's counters alone.
            timeStill(options_.repeat - 1, nanoseconds);
            emit(path, index, accepted, median(nanoseconds), DecodeStage::Decoded);
        }
    }
}

bool ScanSession::streamVideo(const std::string& label, const VideoStream::Request& request,
                              const std::function<bool()>& shouldStop, std::string& error,
                              VideoStream::End& end) {
    if (video_ == nullptr) {
        error = "video needs GStreamer, which this build of kodeon-scan lacks";
        end = VideoStream::End::Failed;
        return false;
    }
    scanner_.beginClip(clipThrottle());
    int index = 0;
    // Frames arrive on the stream's thread, one at a time, while this thread only waits in stream().
    const VideoStream::FrameHandler onFrame = [&](const unsigned char* frame, std::size_t length) {
        if (options_.count && accepted_ >= *options_.count) {
            return; // --count reached: the frames until the stream stops are left alone
        }
        const Clock::time_point start = Clock::now();
        const std::optional<FrameScanner::Bytes> accepted = scanner_.feedClipFrame(frame, length);
        const std::int64_t nanoseconds = nanosecondsSince(start);
        if (accepted) {
            emit(label, index, accepted, nanoseconds, DecodeStage::Decoded);
            ++accepted_;
        }
        ++index;
    };
    end = video_->stream(request, onFrame, shouldStop, error);
    if (end == VideoStream::End::NoCamera) {
        error = "no such camera (see --list-cameras)";
    }
    return end == VideoStream::End::Finished || end == VideoStream::End::Stopped;
}

void ScanSession::scanLive() {
    const bool camera = options_.camera.has_value();
    const VideoStream::Request request{camera ? VideoStream::Kind::Camera : VideoStream::Kind::Source,
                                       camera ? *options_.camera : *options_.source};
    const std::string label =
        camera ? (options_.camera->empty() ? "camera" : "camera=" + *options_.camera) : *options_.source;
    const Clock::time_point start = Clock::now();
    const auto shouldStop = [&] {
        if (options_.count && accepted_ >= *options_.count) {
            return true;
        }
        return options_.timeout &&
               std::chrono::duration<double>(Clock::now() - start).count() >= *options_.timeout;
    };
    std::string error;
    VideoStream::End end = VideoStream::End::Finished;
    if (!streamVideo(label, request, shouldStop, error, end)) {
        report(label, error);
    }
}

void ScanSession::emit(const std::string& path, int frame, const std::optional<FrameScanner::Bytes>& bytes,
                       std::int64_t nanoseconds, DecodeStage stage) {
    anyDecoded_ = anyDecoded_ || bytes.has_value();
    switch (options_.format) {
    case OutputFormat::Json: {
        const std::span<const unsigned char> decoded =
            bytes ? std::span<const unsigned char>(*bytes) : std::span<const unsigned char>();
        JsonWriter record;
        record
            .text("file", JsonWriter::displayText(
                              std::span(reinterpret_cast<const unsigned char*>(path.data()), path.size())))
            .number("frame", frame)
            .boolean("decoded", bytes.has_value());
        if (!bytes && stage != DecodeStage::None) {
            // Where the decoding of a frame that gave no text stopped.
            record.text("stage", stageName(stage));
        }
        record.text("bytes_hex", JsonWriter::hex(decoded))
            .text("text", JsonWriter::displayText(decoded))
            .number("us", nanoseconds / 1000)
            .text("reader", !bytes                                              ? ""
                            : scanner_.lastReader() == TextReader::SecondChance ? "second-chance"
                                                                                 : "engine");
        out_ << record.line();
        break;
    }
    case OutputFormat::Raw:
        if (bytes) {
            out_.write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
        }
        break;
    case OutputFormat::Lines:
        if (bytes) {
            out_.write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
            out_ << '\n';
        }
        break;
    }
    out_.flush();
}

int ScanSession::runCommand(const std::vector<std::string>& args, FrameScanner& scanner, std::ostream& out,
                            std::ostream& err, std::string_view version, VideoStream* video) {
    std::string error;
    const std::optional<ScanOptions> options = ScanOptions::parse(args, error);
    if (!options) {
        err << kProgram << ": " << error << "\nTry '" << kProgram << " --help' for more information.\n";
        return kExitError;
    }
    if (options->help) {
        out << ScanOptions::usage();
        return out ? 0 : kExitError;
    }
    if (options->version) {
        out << kProgram << ' ' << version << '\n';
        return out ? 0 : kExitError;
    }
    scanner.setSecondChance(options->secondChance);
    if (options->listCameras) {
        if (video == nullptr) {
            err << kProgram << ": cameras need GStreamer, which this build lacks\n";
            return kExitError;
        }
        video->listCameras(out);
        return out ? 0 : kExitError;
    }
    ScanSession session(*options, scanner, out, err, video);
    if (options->live()) {
        session.scanLive();
    }
    for (const std::string& path : options->files) {
        session.scanFile(path);
    }
    if (!out) {
        err << kProgram << ": cannot write the results\n";
        return kExitError;
    }
    return session.exitStatus();
}

} // namespace kodeon
