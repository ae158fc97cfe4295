// make_samples OUTDIR: writes Kodeon's sample frames and sample clip with their expected results.
//
// The symbols come from libqrencode through the test renderer; the pictures are written as PNG with
// stb_image_write, the clip as YUV4MPEG2. expected.txt lists what
// `kodeon-scan --json --speed 1 --delay 10 FILE` accepts for each file.

#include "tests/support/SymbolRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stb_image_write.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using kodeon::test::Mode;
using kodeon::test::Picture;
using kodeon::test::Placement;
using kodeon::test::Symbol;

constexpr int kClipSpeed = 1;
constexpr int kClipDelay = 10;

struct Expected {
    std::string file;
    int frame;
    std::string bytes; // empty: nothing decoded
    std::string display;
};

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Symbol symbolOf(const std::string& data, int version, char level, Mode mode) {
    std::optional<Symbol> symbol = kodeon::test::encodeSymbol(data, version, level, mode);
    if (!symbol) {
        std::cerr << "make_samples: cannot encode '" << data << "' at version " << version << level << '\n';
        std::exit(1);
    }
    return *symbol;
}

// A region of the picture as its own grey image, every `step`-th pixel from (left, top).
std::vector<unsigned char> crop(const Picture& picture, int left, int top, int width, int height,
                                int step = 1) {
    std::vector<unsigned char> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.push_back(picture.at(left + x * step, top + y * step));
        }
    }
    return out;
}

void writePng(const std::string& path, int width, int height, int channels,
              const std::vector<unsigned char>& pixels) {
    if (stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels) == 0) {
        std::cerr << "make_samples: cannot write " << path << '\n';
        std::exit(1);
    }
}

// The clip: 160 x 120 at 30 frames per second; a symbol appears, is held, and changes.
struct ClipFrame {
    const Symbol* symbol; // nullptr: no symbol
    std::string text;
    int left;
    int top;
};

void writeClip(const std::string& path, const std::vector<ClipFrame>& frames) {
    constexpr int width = 160;
    constexpr int height = 120;
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W" << width << " H" << height << " F30:1 Ip A1:1 C420jpeg\n";
    for (const ClipFrame& f : frames) {
        // Rendered at four times the size with 8-pixel modules on a 4-pixel lattice, then every fourth
        // pixel taken: 2-pixel modules, no blur.
        Picture picture;
        if (f.symbol != nullptr) {
            picture = kodeon::test::renderPicture(*f.symbol,
                                                  {.moduleSize = 8, .left = f.left * 4, .top = f.top * 4});
        }
        std::vector<unsigned char> luma = crop(picture, 0, 0, width, height, 4);
        for (unsigned char& y : luma) {
            y = static_cast<unsigned char>(16 + (y * 219 + 127) / 255); // BT.601 limited range
        }
        out << "FRAME\n";
        out.write(reinterpret_cast<const char*>(luma.data()), static_cast<std::streamsize>(luma.size()));
        const std::string chroma(static_cast<std::size_t>(width / 2) * (height / 2) * 2, '\x80');
        out.write(chroma.data(), static_cast<std::streamsize>(chroma.size()));
    }
    if (!out) {
        std::cerr << "make_samples: cannot write " << path << '\n';
        std::exit(1);
    }
}

// What the frame callback accepts from the clip when every frame with a symbol decodes: the throttle
// (speed, delay/2 pause), the repeat test (the same text again only after delay frames) and the rule for
// texts in view (an accepted text again only after no scanned frame has read it for max(delay, 15)
// frames and two scanned frames).
void expectClip(const std::string& file, const std::vector<ClipFrame>& frames,
                std::vector<Expected>& expected) {
    int frameCount = 1;
    int pauseCount = 10;
    int repeatCount = 20;
    std::string last;
    const int halfDelay = kClipDelay / 2;
    const long span = std::max(kClipDelay, 15);
    std::map<std::string, std::pair<long, long>> seen; // text: the frame and the scan that last read it
    long scans = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frameCount <= kClipSpeed) {
            ++frameCount;
        }
        if (pauseCount <= halfDelay) {
            ++pauseCount;
        }
        if (repeatCount < kClipDelay) {
            ++repeatCount;
        }
        if (frameCount < kClipSpeed || pauseCount < halfDelay) {
            continue;
        }
        frameCount = 0;
        ++scans;
        const std::string& text = frames[i].text;
        if (text.empty()) {
            continue;
        }
        const long frame = static_cast<long>(i);
        const auto found = seen.find(text);
        const bool inView =
            found != seen.end() && (frame - found->second.first <= span || scans - found->second.second <= 2);
        seen[text] = {frame, scans};
        if (inView || (text == last && repeatCount < kClipDelay)) {
            continue;
        }
        pauseCount = 0;
        repeatCount = 0;
        last = text;
        expected.push_back({file, static_cast<int>(i), text, text});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_samples OUTDIR\n";
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    std::vector<Expected> expected;

    auto still = [&](const std::string& file, const Symbol& symbol, const std::string& text,
                     Placement placement) {
        const Picture picture = kodeon::test::renderPicture(symbol, placement);
        writePng(dir + file, Picture::width, Picture::height, 1, picture.grey);
        expected.push_back({file, 0, text, text});
    };

    const std::string numeric = "31415926535897932384";
    still("v1-L-numeric.png", symbolOf(numeric, 1, 'L', Mode::Numeric), numeric, {.moduleSize = 8});

    const std::string alnum = "KODEON SCAN V2-M";
    still("v2-M-alnum.png", symbolOf(alnum, 2, 'M', Mode::Alphanumeric), alnum, {.moduleSize = 7});

    const std::string url = "https://example.com/kodeon?v=3";
    still("v3-Q-byte-rotated.png", symbolOf(url, 3, 'Q', Mode::Byte), url,
          {.moduleSize = 6, .quarterTurns = 1});

    {
        // 200 x 150 picture with 3-pixel modules; the scanner enlarges it three times.
        const std::string kanji = "\x8a\xbf\x8e\x9a\x83\x65\x83\x58\x83\x67"; // 漢字テスト in Shift JIS
        const Symbol symbol = symbolOf(kanji, 2, 'H', Mode::Kanji);
        const Picture picture = kodeon::test::renderPicture(symbol, {.moduleSize = 3});
        writePng(dir + "v2-H-kanji-small.png", 200, 150, 1, crop(picture, 220, 165, 200, 150));
        expected.push_back({"v2-H-kanji-small.png", 0, kanji, "\u6f22\u5b57\u30c6\u30b9\u30c8"});
    }
    {
        // Navy modules on a transparent background, composited on white by the scanner.
        const std::string text = "Kodeon sample, version 5 at level Q.";
        const Symbol symbol = symbolOf(text, 5, 'Q', Mode::Byte);
        const Picture picture = kodeon::test::renderPicture(symbol, {.moduleSize = 6});
        std::vector<unsigned char> rgba;
        for (const unsigned char grey : picture.grey) {
            const bool dark = grey < 128;
            rgba.insert(rgba.end(), {20, 30, 90, static_cast<unsigned char>(dark ? 255 : 0)});
        }
        writePng(dir + "v5-Q-rgba.png", Picture::width, Picture::height, 4, rgba);
        expected.push_back({"v5-Q-rgba.png", 0, text, text});
    }
    {
        // 1280 x 960 with 12-pixel modules; the scanner halves it.
        const std::string text =
            "Large symbol: version 7, level L, 45 x 45 modules, sampled on the alignment lattice.";
        const Symbol symbol = symbolOf(text, 7, 'L', Mode::Byte);
        const Picture picture = kodeon::test::renderPicture(symbol, {.moduleSize = 6});
        std::vector<unsigned char> large;
        for (int y = 0; y < 960; ++y) {
            for (int x = 0; x < 1280; ++x) {
                large.push_back(picture.at(x / 2, y / 2));
            }
        }
        writePng(dir + "v7-L-byte-large.png", 1280, 960, 1, large);
        expected.push_back({"v7-L-byte-large.png", 0, text, text});
    }
    {
        // No symbol: a few grey panels.
        Picture picture;
        const int panels[][5] = {{60, 50, 200, 120, 90}, {330, 80, 240, 160, 30}, {120, 260, 380, 140, 170}};
        for (const auto& p : panels) {
            for (int y = p[1]; y < p[1] + p[3]; ++y) {
                for (int x = p[0]; x < p[0] + p[2]; ++x) {
                    picture.at(x, y) = static_cast<unsigned char>(p[4]);
                }
            }
        }
        writePng(dir + "blank.png", Picture::width, Picture::height, 1, picture.grey);
        expected.push_back({"blank.png", 0, "", ""});
    }
    {
        const std::string textA = "KODEON-A";
        const std::string textB = "https://kodeon.example/b";
        const Symbol a = symbolOf(textA, 1, 'M', Mode::Alphanumeric);
        const Symbol b = symbolOf(textB, 2, 'L', Mode::Byte);
        std::vector<ClipFrame> frames;
        for (int i = 0; i < 4; ++i) {
            frames.push_back({nullptr, "", 0, 0}); // empty scene
        }
        for (int i = 0; i < 12; ++i) {
            frames.push_back({&a, textA, 51, 31}); // appears and is held
        }
        for (int i = 0; i < 8; ++i) {
            frames.push_back({&b, textB, 30 + i, 25}); // changes, drifting right
        }
        writeClip(dir + "clip.y4m", frames);
        expectClip("clip.y4m", frames, expected);
    }

    std::ofstream list(dir + "expected.txt");
    list << "# What `kodeon-scan --json --speed " << kClipSpeed << " --delay " << kClipDelay
         << " FILE` accepts for each sample (written by make_samples).\n"
            "# file<TAB>frame<TAB>bytes_hex<TAB>text (for reading; Shift JIS shown as Unicode)\n"
            "# bytes_hex \"-\": the file holds no symbol and yields nothing (exit status 4).\n";
    for (const Expected& e : expected) {
        list << e.file << '\t' << e.frame << '\t' << (e.bytes.empty() ? "-" : hex(e.bytes)) << '\t'
             << (e.bytes.empty() ? "(no symbol)" : e.display) << '\n';
    }
    return list ? 0 : 1;
}
