// kodeon-scan as users run it: the built program on the samples and on bad files.

#include "tests/support/PngChunks.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SymbolRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kodeon {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& arg) {
    std::string out = "'";
    for (const char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program (stopped after `limit` seconds, a minute unless told: a run that blocks fails instead of
// hanging the suite), its standard output into `output` when given.
Outcome run(const std::string& binary, const std::vector<std::string>& args, const std::string& output = {},
            int limit = 60) {
    const test::ScratchDirectory dir;
    std::string command = "timeout " + std::to_string(limit) + " " + shellQuoted(binary);
    for (const std::string& arg : args) {
        command += " " + shellQuoted(arg);
    }
    command += " >" + shellQuoted(output.empty() ? dir.file("out") : output) + " 2>" +
               shellQuoted(dir.file("err")) + " </dev/null";
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = slurp(dir.file("out"));
    run.err = slurp(dir.file("err"));
    return run;
}

Outcome scan(const std::vector<std::string>& args, const std::string& output = {}, int limit = 60) {
    return run(KODEON_SCAN_BINARY, args, output, limit);
}

// Runs the program as scan() does and also takes its peak memory (the largest resident set, as
// `/usr/bin/time -v` reports it), in kilobytes.
struct Measured {
    Outcome outcome;
    long peakKilobytes = -1;
};

Measured scanMeasured(const std::vector<std::string>& args) {
    const test::ScratchDirectory dir;
    const std::string out = dir.file("out");
    const std::string err = dir.file("err");
    std::vector<std::string> argv{KODEON_SCAN_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) {
            ::_exit(126);
        }
        ::alarm(60); // kept across exec: a run that blocks is killed instead of hanging the suite
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    Measured run;
    int raw = 0;
    struct rusage usage {};
    if (child > 0 && ::wait4(child, &raw, 0, &usage) == child) {
        run.outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.peakKilobytes = usage.ru_maxrss;
    }
    run.outcome.out = slurp(out);
    run.outcome.err = slurp(err);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A string field of one JSON Lines record as written by kodeon-scan (no escapes in hex digits, numbers).
std::string field(const std::string& record, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = record.find(key);
    if (at == std::string::npos) {
        return "<missing>";
    }
    std::size_t start = at + key.size();
    if (record[start] == '"') {
        return record.substr(start + 1, record.find('"', start + 1) - start - 1);
    }
    return record.substr(start, record.find_first_of(",}", start) - start);
}

const std::string kSamples = KODEON_SAMPLES_DIR;

TEST(KodeonScan, HelpVersionAndBadArguments) {
    Outcome r = scan({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: kodeon-scan"), std::string::npos);
    r = scan({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("kodeon-scan ") + KODEON_VERSION + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--speed", "4", kSamples + "/blank.png"}, {"--frobnicate", "x.png"}}) {
        r = scan(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("Try 'kodeon-scan --help'"), std::string::npos) << r.err;
    }
}

TEST(KodeonScan, BadFilesAreReportedAndTheRestIsScanned) {
    const test::ScratchDirectory dir;
    const std::string empty = dir.create("empty.png", std::string_view());
    const std::string text = dir.create("readme.png", "not a picture\n");
    const std::string missing = dir.file("missing.jpg");
    const std::string blank = kSamples + "/blank.png";
    const Outcome r = scan({"--json", dir.file(""), empty, blank, text, missing});
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> records = linesOf(r.out);
    ASSERT_EQ(records.size(), 1u) << r.out;
    EXPECT_EQ(field(records[0], "file"), blank);
    EXPECT_EQ(field(records[0], "frame"), "0");
    for (const std::string& name : {dir.file(""), empty, text, missing}) {
        EXPECT_NE(r.err.find("kodeon-scan: " + name + ": "), std::string::npos) << name << "\n" << r.err;
    }
}

struct ExpectedResult {
    int frame;
    std::string hex;
};

std::map<std::string, std::vector<ExpectedResult>> expectedResults() {
    std::map<std::string, std::vector<ExpectedResult>> expected;
    for (const std::string& line : linesOf(slurp(kSamples + "/expected.txt"))) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string file;
        ExpectedResult result;
        std::getline(fields, file, '\t');
        fields >> result.frame >> result.hex;
        auto& list = expected[file];
        if (result.hex != "-") {
            list.push_back(result);
        }
    }
    return expected;
}

TEST(KodeonScan, SamplesDecodeToTheirExpectedTexts) {
    const auto expected = expectedResults();
    ASSERT_GE(expected.size(), 6u);
    for (const auto& [file, results] : expected) {
        const Outcome r = scan({"--json", "--speed", "1", "--delay", "10", kSamples + "/" + file});
        EXPECT_EQ(r.status, results.empty() ? 4 : 0) << file << "\n" << r.err;
        std::vector<std::string> records = linesOf(r.out);
        if (file.ends_with(".y4m")) {
            ASSERT_EQ(records.size(), results.size()) << file << "\n" << r.out;
        } else {
            ASSERT_EQ(records.size(), 1u) << file << "\n" << r.out;
            EXPECT_EQ(field(records[0], "decoded"), results.empty() ? "false" : "true") << file;
            if (results.empty()) {
                continue;
            }
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(field(records[i], "frame"), std::to_string(results[i].frame)) << file;
            EXPECT_EQ(field(records[i], "bytes_hex"), results[i].hex) << file;
            EXPECT_NE(field(records[i], "us"), "<missing>") << file;
        }
    }
}

// The clip holds KODEON-A in view for 12 frames, then the address: with the settings file's RepeatInView
// on, the held code is accepted again when the delay has run out (frame 14) and the address after the
// pause that follows (frame 19), as the desktop program does with that key; a value that is not one of
// the on words keeps it off.
TEST(KodeonScan, RepeatInViewKeyOfTheSettingsFile) {
    const test::ScratchDirectory dir;
    const std::string binary = dir.file("kodeon-scan");
    std::filesystem::copy_file(KODEON_SCAN_BINARY, binary);
    const struct {
        const char* file;
        std::vector<std::string> frames;
    } cases[] = {
        {"[KodeonConfig.ini]\nRepeatInView = On\n", {"4", "14", "19"}},
        {"[KodeonConfig.ini]\nRepeatInView=enabled\n", {"4", "16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.create("KodeonConfig.ini", c.file);
        const Outcome r = run(binary, {"--json", "--speed", "1", "--delay", "10", kSamples + "/clip.y4m"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> frames;
        for (const std::string& record : linesOf(r.out)) {
            frames.push_back(field(record, "frame"));
        }
        EXPECT_EQ(frames, c.frames) << r.out;
    }
}

TEST(KodeonScan, PlainAndRawOutputOfAStill) {
    const std::string file = kSamples + "/v1-L-numeric.png";
    Outcome r = scan({file, kSamples + "/blank.png"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "31415926535897932384\n");
    r = scan({"--raw", file, file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3141592653589793238431415926535897932384");
}

TEST(KodeonScan, HelpIntoAFullDiskIsAnError) {
    const Outcome r = scan({"--help"}, "/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kodeon-scan: cannot write the help: No space left on device\n");
}

// An uncompressed 24-bit BMP of a grey picture; rows bottom-up, or top-down (negative height).
std::string bmpOf(const std::vector<unsigned char>& grey, int width, int height, bool topDown) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    std::string out;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    out += "BM";
    put(54 + stride * height, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(topDown ? -height : height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4); // BI_RGB
    put(stride * height, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) {
            out.append(3, static_cast<char>(grey[static_cast<std::size_t>(y) * width + x]));
        }
        out.append(stride - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    return out;
}

// The first `size` bytes of a PNG whose header declares width x height 8-bit RGBA pixels (CRCs not right:
// the size is checked before them).
std::string pngDeclaring(std::uint32_t width, std::uint32_t height, std::size_t size) {
    std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    out += std::string("\x08\x06\0\0\0", 5);
    out.resize(size, '\0');
    return out;
}

// Every damaged or hostile picture is refused with exit 2 and one line naming it; nothing blocks, and
// nothing declared large costs memory before the file shows it holds that much.
TEST(KodeonScan, BadPicturesAreRefusedInOneLine) {
    const auto symbol = test::encodeSymbol("TOP DOWN", 1, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    const test::Picture picture = test::renderPicture(*symbol, {.moduleSize = 6});
    const std::string bottomUp = bmpOf(picture.grey, picture.width, picture.height, false);
    std::string hugeBmpHeader = bmpOf(std::vector<unsigned char>(4, 0), 2, 2, false).substr(0, 54);
    hugeBmpHeader.replace(18, 8, std::string("\0\x20\0\0\0\x20\0\0", 8)); // 8192 x 8192
    const test::ScratchDirectory dir;
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::string path; // a file made from `bytes` when empty
        std::string bytes;
        std::string message;
    };
    std::vector<Case> cases;
    for (const std::size_t cut : {std::size_t{2}, std::size_t{17}, std::size_t{30}, std::size_t{54},
                                  std::size_t{54 + 1920}, bottomUp.size() / 2, bottomUp.size() - 1}) {
        cases.push_back({"cut-" + std::to_string(cut) + ".bmp", "", bottomUp.substr(0, cut), "BMP"});
    }
    for (const char* header : {"P5\n640", "P5\n640 480", "P6 640 480 255", "P5 # comment"}) {
        cases.push_back({std::string("header-cut-") + std::to_string(cases.size()) + ".pgm", "", header,
                         "PGM/PPM header"});
    }
    cases.push_back({"signature-only.pgm", "", "P5", "unsupported PNM variant"});
    cases.push_back(
        {"cut-data.ppm", "", "P6\n640 480\n255\n" + std::string(1000, 'x'), "truncated PGM/PPM data"});
    cases.push_back({"huge.bmp", "", hugeBmpHeader, "truncated BMP data (8192 x 8192 in 54 bytes)"});
    // 1 GiB of RGBA pixels declared in a 16 KiB file, and the largest picture at all in a file that could
    // hold it.
    cases.push_back(
        {"bomb.png", "", pngDeclaring(16384, 16384, 16384), "more than a file of 16384 bytes can hold"});
    cases.push_back({"wide.png", "", pngDeclaring(20000, 10, 4096), "image too large (20000 x 10"});
    cases.push_back({"fifo", fifo, "", "not a regular file"});
    cases.push_back({"device", "/dev/zero", "", "not a regular file"});

    for (const Case& c : cases) {
        const std::string path = c.path.empty() ? dir.create(c.name, c.bytes) : c.path;
        const Outcome r = scan({path});
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        EXPECT_EQ(linesOf(r.err).size(), 1u) << c.name << "\n" << r.err;
        EXPECT_TRUE(r.err.starts_with("kodeon-scan: " + path + ": ")) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }

    // The whole bitmap reads, whichever way its rows run.
    for (const bool topDown : {false, true}) {
        const std::string path = dir.create(topDown ? "top-down.bmp" : "bottom-up.bmp",
                                            bmpOf(picture.grey, picture.width, picture.height, topDown));
        const Outcome r = scan({path});
        EXPECT_EQ(r.status, 0) << path << "\n" << r.err;
        EXPECT_EQ(r.out, "TOP DOWN\n") << path;
    }
}

// A PNG chunk that declares far more than the file holds costs no memory: it is refused with one line before
// anything reads it. The bound is a plain run's peak (a blank picture) with room to spare: the chunks
// declare 256 MB and 2 GB.
TEST(KodeonScan, PngChunksDeclaringGigabytesCostNoMemory) {
    const Measured plain = scanMeasured({kSamples + "/blank.png"});
    ASSERT_EQ(plain.outcome.status, 4) << plain.outcome.err;
    ASSERT_GT(plain.peakKilobytes, 0);
    const long bound = plain.peakKilobytes + 32 * 1024;
    const test::ScratchDirectory dir;
    for (const char* type : {"tEXt", "zTXt", "iTXt"}) {
        for (const std::uint32_t declared : {0x7FFFFFF0u, 0x10000000u}) {
            const std::string name = std::string(type) + "-" + std::to_string(declared) + ".png";
            const std::string path =
                dir.create(name, test::pngHeader(16, 16, 8, 0) + test::bigEndian32(declared) + type +
                                     std::string("Comment\0", 8) + std::string(80, 'x'));
            const Measured r = scanMeasured({path});
            EXPECT_EQ(r.outcome.status, 2) << name;
            EXPECT_EQ(r.outcome.err, "kodeon-scan: " + path + ": cannot decode image: PNG chunk " + type +
                                         " at byte 33 declares " + std::to_string(declared) +
                                         " bytes, more than the file holds\n");
            EXPECT_LE(r.peakKilobytes, bound)
                << name << ": a plain run takes " << plain.peakKilobytes << " KB";
        }
    }
}

// A grey picture of width x height, white, with the symbol drawn at `module` pixels per module and its
// top-left corner (quiet zone included) at (left, top).
std::vector<unsigned char> pictureWithSymbol(int width, int height, const test::Symbol& symbol, int module,
                                             int left, int top) {
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height, 255);
    for (int my = 0; my < symbol.width; ++my) {
        for (int mx = 0; mx < symbol.width; ++mx) {
            if (!symbol.isDark(mx, my)) {
                continue;
            }
            const int x0 = left + (mx + 4) * module;
            const int y0 = top + (my + 4) * module;
            for (int y = y0; y < y0 + module; ++y) {
                std::fill_n(grey.begin() + static_cast<std::ptrdiff_t>(y) * width + x0, module, 0);
            }
        }
    }
    return grey;
}

// A picture larger than the frame whose code the frame shrinks beyond reading is read at its own resolution
// (halved to at most 16,777,216 pixels) by the second chance, within the memory of any picture; one the
// frame reads is read by the engine as it always was, and --engine-only reads only what the frame does.
TEST(KodeonScan, LargePicturesAreReadAtTheirOwnResolution) {
    const auto symbol = test::encodeSymbol("FAR AWAY 720P", 2, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    const test::ScratchDirectory dir;
    const struct {
        const char* name;
        int width, height, module, left, top;
        std::string reader; // of the reading with the second chance; "engine" also reads with --engine-only
    } cases[] = {
        {"far-720p.png", 1280, 720, 3, 900, 420, "second-chance"},
        {"near-720p.png", 1280, 720, 8, 400, 100, "engine"},
        {"far-photo.jpg", 6000, 4000, 8, 2500, 1500, "second-chance"}, // halved, by the JPEG's DCT
        {"far-photo.png", 5000, 4000, 6, 600, 2800, "second-chance"},  // halved while it is decoded
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> grey =
            pictureWithSymbol(c.width, c.height, *symbol, c.module, c.left, c.top);
        const std::string path = dir.file(c.name);
        const bool jpeg = std::string_view(c.name).ends_with(".jpg");
        ASSERT_NE(jpeg ? stbi_write_jpg(path.c_str(), c.width, c.height, 1, grey.data(), 95)
                       : stbi_write_png(path.c_str(), c.width, c.height, 1, grey.data(), c.width),
                  0);
        const Measured r = scanMeasured({"--json", path});
        EXPECT_EQ(r.outcome.status, 0) << c.name << "\n" << r.outcome.err;
        EXPECT_EQ(field(r.outcome.out, "text"), "FAR AWAY 720P") << c.name;
        EXPECT_EQ(field(r.outcome.out, "reader"), c.reader) << c.name;
        EXPECT_LE(r.peakKilobytes, 300 * 1024) << c.name;
        const Outcome engineOnly = scan({"--engine-only", path});
        EXPECT_EQ(engineOnly.out, c.reader == "engine" ? "FAR AWAY 720P\n" : "") << c.name;
        EXPECT_EQ(engineOnly.status, c.reader == "engine" ? 0 : 4) << c.name;
    }
}

// "abc", then an ECI designator naming ISO 8859-2 and two Polish letters: the engine's decoder ends its
// text at the designator, so the still goes to the second chance, which reads it whole; with --engine-only
// the engine's part is what is printed.
TEST(KodeonScan, ATextCutAtAnEciIsReadWholeByTheSecondChance) {
    const auto symbol = test::encodeEciSegments({{-1, "abc"}, {4, "\xA1\xB1"}}, 1, 'M');
    ASSERT_TRUE(symbol);
    const test::Picture picture = test::renderPicture(*symbol, {.moduleSize = 6});
    const test::ScratchDirectory dir;
    const std::string path = dir.file("eci.png");
    ASSERT_NE(
        stbi_write_png(path.c_str(), picture.width, picture.height, 1, picture.grey.data(), picture.width),
        0);
    const Outcome r = scan({"--json", "--second-chance", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "text"), "abc\u0104\u0105");
    EXPECT_EQ(field(r.out, "payload_hex"), "616263a1b1");
    EXPECT_EQ(field(r.out, "reader"), "second-chance");
    EXPECT_EQ(scan({"--engine-only", path}).out, "abc\n");
}

// --all on a picture of three symbols, as a PNG and as a JPEG (decoded scaled down by its DCT): each symbol
// once, nearest the centre first (whichever the frame's result was), its outer corners in the picture's own
// pixels (within a module).
TEST(KodeonScan, AllReportsEverySymbolWithItsCornersInThePicture) {
    const struct {
        const char* text;
        int version, module, left, top;
    } placed[] = {
        {"NEAR THE MIDDLE", 1, 5, 520, 300}, // the nearest the centre
        {"BOTTOM RIGHT", 2, 4, 1000, 520},
        {"TOP LEFT", 1, 5, 40, 40},
    };
    std::vector<unsigned char> grey(static_cast<std::size_t>(1280) * 720, 255);
    for (const auto& p : placed) {
        const auto symbol = test::encodeSymbol(p.text, p.version, 'M', test::Mode::Alphanumeric);
        ASSERT_TRUE(symbol) << p.text;
        const std::vector<unsigned char> one = pictureWithSymbol(1280, 720, *symbol, p.module, p.left, p.top);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            grey[i] = std::min(grey[i], one[i]);
        }
    }
    const test::ScratchDirectory dir;
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "png");
        const std::string path = dir.file(jpeg ? "three.jpg" : "three.png");
        ASSERT_NE(jpeg ? stbi_write_jpg(path.c_str(), 1280, 720, 1, grey.data(), 95)
                       : stbi_write_png(path.c_str(), 1280, 720, 1, grey.data(), 1280),
                  0);
        EXPECT_EQ(scan({"--all", path}).out, "NEAR THE MIDDLE\nBOTTOM RIGHT\nTOP LEFT\n");
        const Outcome r = scan({"--all", "--json", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(field(r.out, "text"), "NEAR THE MIDDLE");
        std::size_t at = r.out.find("\"symbols\":[");
        ASSERT_NE(at, std::string::npos) << r.out;
        for (const auto& p : placed) {
            at = r.out.find("{\"text\":\"", at);
            ASSERT_NE(at, std::string::npos) << p.text;
            const std::string symbol = r.out.substr(at, r.out.find('}', at) - at);
            ++at;
            EXPECT_EQ(field(symbol, "text"), p.text);
            EXPECT_EQ(field(symbol, "version"), std::to_string(p.version));
            EXPECT_EQ(field(symbol, "level"), "M");
            double c[8] = {};
            ASSERT_EQ(std::sscanf(symbol.c_str() + symbol.find("\"corners\":"),
                                  "\"corners\":[[%lf,%lf],[%lf,%lf],[%lf,%lf],[%lf,%lf]]", &c[0], &c[1],
                                  &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]),
                      8)
                << symbol;
            const double x0 = p.left + 4 * p.module;
            const double y0 = p.top + 4 * p.module;
            const double side = (4 * p.version + 17) * p.module;
            const double want[8] = {x0, y0, x0 + side, y0, x0 + side, y0 + side, x0, y0 + side};
            for (int k = 0; k < 8; ++k) {
                EXPECT_NEAR(c[k], want[k], p.module) << p.text << " " << k;
            }
        }
    }
}

#if KODEON_SCAN_HAS_CAPTURE
// Live video and video files through the capture graph: GStreamer sources stand in for a camera.

// A source that plays one sample picture over and over, as a camera pointed at it would.
std::string loopingSample(const std::string& name) {
    return "multifilesrc location=\"" + kSamples + "/" + name +
           "\" loop=true caps=image/png,framerate=30/1 ! pngdec";
}

TEST(KodeonScanLive, SourcesPrintEachResultAsItComes) {
    // --count ends it; a code held in view is read once.
    Outcome r =
        scan({"--source", loopingSample("v2-M-alnum.png"), "--speed", "1", "--delay", "10", "--count", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "KODEON SCAN V2-M\n");
    r = scan({"--source", loopingSample("v2-M-alnum.png"), "--delay", "10", "--timeout", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "KODEON SCAN V2-M\n");
    // A finite source ends at its end; --timeout ends an endless one; nothing read is 4.
    r = scan({"--source", "videotestsrc num-buffers=20"});
    EXPECT_EQ(r.status, 4) << r.err;
    // (The time-out also bounds the start, so it leaves room for a loaded machine to start the graph.)
    r = scan({"--source", "videotestsrc is-live=true", "--timeout", "3"});
    EXPECT_EQ(r.status, 4) << r.err;
    // A source GStreamer cannot build: 2 with the build's message.
    r = scan({"--source", "no_such_element"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Can't build the graph"), std::string::npos) << r.err;
    // Listing cameras succeeds also when there are none.
    r = scan({"--list-cameras"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A source of absurd frames is refused in one line before it makes a frame; a 4K source keeps within the
// memory budget (its queue holds 32 MB, about one second of 640 x 480 frames).
TEST(KodeonScanLive, FrameSizeDecidesTheMemoryOfASource) {
    const Measured plain = scanMeasured({"--source", "videotestsrc num-buffers=10"});
    ASSERT_EQ(plain.outcome.status, 4) << plain.outcome.err;
    const std::string absurd = "videotestsrc ! video/x-raw,width=16384,height=16384";
    const Measured refused = scanMeasured({"--source", absurd});
    EXPECT_EQ(refused.outcome.status, 2);
    EXPECT_EQ(refused.outcome.err, "kodeon-scan: " + absurd +
                                       ": Can't build the graph: frames of 16384 x 16384 are larger than the "
                                       "largest taken (8192 x 4320, or 4320 x 8192 upright)\n");
    EXPECT_LE(refused.peakKilobytes, plain.peakKilobytes + 32 * 1024);

    const Measured large =
        scanMeasured({"--source", "videotestsrc num-buffers=10 ! video/x-raw,width=3840,height=2160"});
    EXPECT_EQ(large.outcome.status, 4) << large.outcome.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers keep freed frames in quarantine and add their shadow memory.)
    EXPECT_LE(large.peakKilobytes, 300 * 1024);
#endif
}

// --timeout also bounds the wait for a source that never starts (appsrc with nothing feeding it): the run
// ends with its error soon after the time-out, long before the start-up limit of 10 s.
TEST(KodeonScanLive, ASourceThatNeverStartsEndsAtTheTimeOutOrAnInterrupt) {
    const Outcome r = scan({"--source", "appsrc", "--timeout", "1"}, {}, 6);
    EXPECT_EQ(r.status, 2) << "124: still waiting after 6 s\n" << r.err;
    EXPECT_EQ(r.err, "kodeon-scan: appsrc: Couldn't run the graph!: the pipeline did not start within the "
                     "time-out\n");

    // SIGINT while it waits ends the run as at any other time: quietly, nothing read.
    const test::ScratchDirectory dir;
    const std::string command = "timeout 6 " + shellQuoted(KODEON_SCAN_BINARY) + " --source appsrc 2>" +
                                shellQuoted(dir.file("err")) +
                                " </dev/null & pid=$!; sleep 0.5; kill -INT $pid; wait $pid";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 4) << slurp(dir.file("err"));
    EXPECT_EQ(slurp(dir.file("err")), "");
}

TEST(KodeonScanLive, InterruptEndsCleanly) {
    const test::ScratchDirectory dir;
    const std::string command = shellQuoted(KODEON_SCAN_BINARY) + " --source " +
                                shellQuoted(loopingSample("v1-L-numeric.png")) + " --delay 60 >" +
                                shellQuoted(dir.file("out")) + " 2>" + shellQuoted(dir.file("err")) +
                                " </dev/null & pid=$!; for i in $(seq 100); do [ -s " +
                                shellQuoted(dir.file("out")) +
                                " ] && break; sleep 0.1; done; kill -INT $pid; wait $pid";
    // (The interrupt comes once the first result is out, or after 10 s on a loaded machine.)
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(dir.file("err"));
    EXPECT_TRUE(slurp(dir.file("out")).starts_with("31415926535897932384\n"));
    EXPECT_EQ(slurp(dir.file("err")), "");
}

// A far code in a camera picture larger than the frame: the engine reads the fitted 640 x 480 frame, which
// shrinks it beyond reading, and the second chance reads the camera's own picture of the frame. A source
// of 2560 x 1440 pictures scaled to what it is asked for reads at 1280 x 720 (2-pixel modules), not at
// 640 x 480 (1), nor with --engine-only.
TEST(KodeonScanLive, ACameraSizeAboveTheFrameReadsFarCodesAtItsOwnResolution) {
    const auto symbol = test::encodeSymbol("FAR AWAY 720P", 2, 'M', test::Mode::Alphanumeric);
    ASSERT_TRUE(symbol);
    const test::ScratchDirectory dir;
    const std::string path = dir.file("far.png");
    const std::vector<unsigned char> grey = pictureWithSymbol(2560, 1440, *symbol, 4, 1800, 840);
    ASSERT_NE(stbi_write_png(path.c_str(), 2560, 1440, 1, grey.data(), 2560), 0);
    const std::string source = "multifilesrc location=\"" + path + "\"" +
                               " stop-index=2 caps=image/png,framerate=30/1 ! pngdec ! videoscale";
    Outcome r = scan({"--json", "--source", source, "--camera-size", "1280x720", "--count", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field(r.out, "text"), "FAR AWAY 720P");
    EXPECT_EQ(field(r.out, "reader"), "second-chance");
    r = scan({"--source", source, "--camera-size", "640x480"});
    EXPECT_EQ(r.status, 4) << r.err;
    r = scan({"--engine-only", "--source", source, "--camera-size", "1280x720"});
    EXPECT_EQ(r.status, 4) << r.err;
}

TEST(KodeonScanLive, WebmFilesAreScannedFrameByFrame) {
    const test::ScratchDirectory dir;
    const std::string clip = dir.file("clip.webm");
    // Ten frames of the sample, encoded by GStreamer's own tools.
    const std::string encode =
        "gst-launch-1.0 -q multifilesrc location=" + shellQuoted(kSamples + "/v3-Q-byte-rotated.png") +
        " num-buffers=10 caps=image/png,framerate=30/1 ! pngdec ! videoconvert ! "
        "vp8enc deadline=1 ! webmmux ! filesink location=" +
        shellQuoted(clip) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    const Outcome r = scan({"--json", "--speed", "1", "--delay", "20", clip, kSamples + "/clip.y4m"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> records = linesOf(r.out);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(field(records[0], "file"), clip);
    EXPECT_EQ(field(records[0], "text"), "https://example.com/kodeon?v=3");
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [&](const std::string& record) { return field(record, "file") == clip; }),
              1); // accepted once: the clip is shorter than the delay
}
#endif

} // namespace
} // namespace kodeon
