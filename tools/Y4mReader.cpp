/*
 * Parses a YUV4MPEG2 clip in two stages that share the stream position and frameBytes_. readHeader
 * must succeed first: it checks the tags and works out the size of a frame, which readFrame then
 * uses to take one frame per call until it returns End or Error. Both fetch their text lines
 * through readLine and record failures through fail. Nothing searches for the next marker after an
 * error, so reading can't be resumed from there.
 */
#include "tools/Y4mReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace kodeon {

namespace {

constexpr std::string_view kSignature = "YUV4MPEG2";
constexpr std::string_view kFrameMarker = "FRAME";
constexpr std::string_view kChromaModes[] = {"420jpeg", "420paldv", "420mpeg2", "420"};

// Takes plain decimal digits only. The test of the first character turns away a minus sign, which
// from_chars would accept, and comparing ptr with end turns away trailing characters, as in "12x".
// A number too large for int fails through ec.
bool parseInt(std::string_view text, int& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// "num:den" with both parts whole numbers.
bool parseRatio(std::string_view text, int& num, int& den) {
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos && parseInt(text.substr(0, colon), num) &&
           parseInt(text.substr(colon + 1), den);
}

} // namespace

// Returns false so that a bool method can record the message and leave in one statement; readFrame
// returns Next::Error itself.
bool Y4mReader::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool Y4mReader::readLine(std::string& line, bool& sawAny) {
    line.clear();
    sawAny = false;
    // Bytes come straight from the stream buffer, so the stream's own state flags aren't updated;
    // the end shows only in the returned values.
    std::streambuf* buffer = in_.rdbuf();
    while (true) {
        const auto c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            return false;
        }
        sawAny = true;
        if (c == '\n') {
            return true;
        }
        // Tested after the line feed, so a line of exactly kMaxLine bytes still passes. One byte
        // more ends the read with line.size() at kMaxLine, by which callers tell a line that is
        // too long from a truncated one.
        if (line.size() >= kMaxLine) {
            return false;
        }
        line += static_cast<char>(c);
    }
}

bool Y4mReader::readHeader() {
    std::string line;
    bool sawAny = false;
    const bool complete = readLine(line, sawAny);
    const std::string_view header = line;
    // Checked before completeness, so that some other kind of file is reported as such and not as
    // a damaged header. The character after the signature must be a blank, which refuses
    // "YUV4MPEG2X".
    if (!header.starts_with(kSignature) ||
        (header.size() > kSignature.size() && header[kSignature.size()] != ' ')) {
        return fail("not a YUV4MPEG2 stream");
    }
    if (!complete) {
        return fail(line.size() >= kMaxLine ? "YUV4MPEG2 header too long" : "truncated YUV4MPEG2 header");
    }
    bool haveWidth = false;
    bool haveHeight = false;
    std::string_view rest = header.substr(kSignature.size());
    while (!rest.empty()) {
        // For " W640 H480" the leading blank gives an empty token, then come "W640" and "H480". At
        // the last token space is npos, so substr takes all that remains and rest becomes empty,
        // ending the loop.
        const std::size_t space = rest.find(' ');
        const std::string_view token = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (token.empty()) {
            continue; // tolerate doubled blanks
        }
        const std::string_view value = token.substr(1);
        switch (token.front()) {
        case 'W':
            if (!parseInt(value, width_) || width_ < 1 || width_ > kMaxSide) {
                return fail("bad YUV4MPEG2 width '" + std::string(token) + "' (1 to 16384)");
            }
            haveWidth = true;
            break;
        case 'H':
            if (!parseInt(value, height_) || height_ < 1 || height_ > kMaxSide) {
                return fail("bad YUV4MPEG2 height '" + std::string(token) + "' (1 to 16384)");
            }
            haveHeight = true;
            break;
        case 'F':
            // 0:0 stands for an unknown rate; otherwise both parts are positive.
            if (!parseRatio(value, rateNum_, rateDen_) || (rateDen_ == 0) != (rateNum_ == 0)) {
                return fail("bad YUV4MPEG2 frame rate '" + std::string(token) + "'");
            }
            break;
        case 'I':
            // The size test comes first because front() must not be called on an empty value. The
            // mode is checked but not kept.
            if (value.size() != 1 ||
                std::string_view("ptbm?").find(value.front()) == std::string_view::npos) {
                return fail("bad YUV4MPEG2 interlacing '" + std::string(token) + "'");
            }
            break;
        case 'A': {
            int num = 0;
            int den = 0;
            // Only the form is checked; the numbers are dropped, and zeros pass here.
            if (!parseRatio(value, num, den)) {
                return fail("bad YUV4MPEG2 pixel aspect '" + std::string(token) + "'");
            }
            break;
        }
        case 'C': {
            bool known = false;
            for (const std::string_view mode : kChromaModes) {
                // The whole value must match, so a longer name that merely begins with "420" is
                // refused.
                known = known || value == mode;
            }
            if (!known) {
                return fail("unsupported YUV4MPEG2 chroma mode '" + std::string(token) +
                            "' (only 8-bit 4:2:0: C420jpeg, C420paldv, C420mpeg2, C420)");
            }
            chroma_ = value;
            break;
        }
        default:
            break; // X comments and tags of later revisions
        }
    }
    if (!haveWidth || !haveHeight) {
        return fail("YUV4MPEG2 header without W and H");
    }
    // A separate limit is needed because two sides of 16384 would each pass, yet give 268,435,456
    // pixels, four times kMaxPixels.
    if (static_cast<std::int64_t>(width_) * height_ > kMaxPixels) {
        return fail("YUV4MPEG2 frames too large (" + std::to_string(width_) + " x " +
                    std::to_string(height_) + "; at most 67108864 pixels)");
    }
    const std::size_t luma = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // Halves are rounded up so that odd sides keep their last column and row: 5 x 3 has 15 luma
    // bytes and 3 * 2 = 6 in each chroma plane, 27 in all.
    const std::size_t chroma =
        ((static_cast<std::size_t>(width_) + 1) / 2) * ((static_cast<std::size_t>(height_) + 1) / 2);
    frameBytes_ = luma + 2 * chroma;
    return true;
}

Y4mReader::Next Y4mReader::readFrame(std::vector<unsigned char>& planes) {
    // Zero can only mean that no header was accepted, as even a 1 x 1 picture needs 3 bytes.
    if (frameBytes_ == 0) {
        fail("YUV4MPEG2 header not read");
        return Next::Error;
    }
    std::string line;
    bool sawAny = false;
    const bool complete = readLine(line, sawAny);
    // The end is clean only when not one byte follows the previous frame; a lone line feed already
    // counts as a bad marker.
    if (!sawAny) {
        return Next::End;
    }
    const std::string_view marker = line;
    // Counts from 0, so a fault in the third frame is reported as "frame 2".
    const std::string frame = "frame " + std::to_string(framesRead_);
    if (!marker.starts_with(kFrameMarker) ||
        (marker.size() > kFrameMarker.size() && marker[kFrameMarker.size()] != ' ')) {
        fail(frame + ": no FRAME marker");
        return Next::Error;
    }
    if (!complete) {
        fail(frame + ": " + (line.size() >= kMaxLine ? "frame header too long" : "truncated frame header"));
        return Next::Error;
    }
    // Grown as the data arrives, so that a header announcing huge frames costs memory only when the
    // file really holds them.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::size_t got = 0;
    while (got < frameBytes_) {
        // A 1920 x 1080 frame of 3,110,400 bytes arrives as two chunks of 1,048,576 and one of
        // 1,013,248.
        const std::size_t chunk = std::min(kChunk, frameBytes_ - got);
        // A vector passed in again at full size isn't resized here, so later frames reuse its
        // memory.
        if (planes.size() < got + chunk) {
            planes.resize(got + chunk);
        }
        const std::streamsize read = in_.rdbuf()->sgetn(reinterpret_cast<char*>(planes.data() + got),
                                                        static_cast<std::streamsize>(chunk));
        // Added before the test for a short read, so that the message gives the bytes that really
        // arrived.
        got += static_cast<std::size_t>(std::max<std::streamsize>(read, 0));
        if (read != static_cast<std::streamsize>(chunk)) {
            fail(frame + " is truncated (" + std::to_string(got) + " of " + std::to_string(frameBytes_) +
                 " bytes)");
            return Next::Error;
        }
    }
    // Cuts down a vector that came in larger than one frame. After an error this isn't reached,
    // and planes may hold part of a frame.
    planes.resize(frameBytes_);
    ++framesRead_;
    return Next::Frame;
}

} // namespace kodeon
