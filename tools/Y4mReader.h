#pragma once
// Reads a YUV4MPEG2 clip: the stream header "YUV4MPEG2" with its space-separated tags, ended by a line
// feed, then frames, each "FRAME" with optional space-separated parameters, a line feed and the planes.
//
// Stream tags: W<width> and H<height> (required), F<num>:<den> frame rate, I<p|t|b|m|?> interlacing,
// A<num>:<den> pixel aspect, C<chroma>, X<anything>; unknown tags are ignored. Only 8-bit 4:2:0 is read
// (C420jpeg, C420paldv, C420mpeg2, C420, or no C tag); other chroma modes are refused. Frame parameters
// are skipped. A frame holds the Y plane (W x H bytes) and the Cb and Cr planes
// (((W + 1) / 2) x ((H + 1) / 2) bytes each).

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kodeon {

class Y4mReader {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26; // per frame
    static constexpr std::size_t kMaxLine = 4096;                     // longest header or frame line accepted

    enum class Next { Frame, End, Error };

    explicit Y4mReader(std::istream& in) : in_(in) {}

    // Reads and checks the stream header. False on a malformed or unsupported header, with error().
    bool readHeader();

    // Reads the next frame's planes into `planes` (resized to frameBytes()). End at a clean end of the
    // stream; Error (with error()) on a bad frame marker or a truncated frame.
    Next readFrame(std::vector<unsigned char>& planes);

    int width() const { return width_; }
    int height() const { return height_; }
    int rateNumerator() const { return rateNum_; } // 0 when not given
    int rateDenominator() const { return rateDen_; }
    const std::string& chroma() const { return chroma_; } // "420jpeg" when not given
    std::size_t frameBytes() const { return frameBytes_; }
    int framesRead() const { return framesRead_; }
    const std::string& error() const { return error_; }

private:
    // One line up to its line feed (not included). False at the end of the stream or past kMaxLine;
    // `sawAny` tells whether any byte was read.
    bool readLine(std::string& line, bool& sawAny);
    bool fail(std::string message);

    std::istream& in_;
    int width_ = 0;
    int height_ = 0;
    int rateNum_ = 0;
    int rateDen_ = 0;
    std::string chroma_ = "420jpeg";
    std::size_t frameBytes_ = 0;
    int framesRead_ = 0;
    std::string error_;
};

} // namespace kodeon
