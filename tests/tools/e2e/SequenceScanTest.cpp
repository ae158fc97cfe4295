// kodeon-scan on structured-append sequences: parts side by side in one picture, parts over the frames of
// a clip, parts that never complete, and parts in separate files, which are never joined.

#include "tests/support/ScratchDirectory.h"
#include "tests/support/SequenceFixtures.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stb_image_write.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kodeon {
namespace {

// Runs the kodeon-scan binary on pictures and clips drawn here and compares its JSON lines with
// the expected ones. The fixtures supply symbols, which are laid out in a grey picture and saved
// as a PNG or as clip frames in a scratch directory. A run then goes through the shell, and its
// exit status, output lines and error text come back together. Values are picked out of a line by
// plain text search, so the expected sequence objects are built in the scanner's exact spelling.
struct Outcome {
    int status = -1;
    std::vector<std::string> records;
    std::string err;
};

// Each entry is put in single quotes, so an option such as --all can travel in the list like a
// file, but no entry may itself hold a single quote. The error file has one fixed name in the
// directory, and each run overwrites it, so its text must be read before the next run.
Outcome scan(const std::vector<std::string>& files, const test::ScratchDirectory& dir) {
    std::string command = std::string("timeout 60 '") + KODEON_SCAN_BINARY + "' --json";
    for (const std::string& file : files) {
        command += " '" + file + "'";
    }
    command += " 2>'" + dir.file("err") + "' </dev/null";
    Outcome outcome;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        out.append(buffer, got);
    }
    // The status is needed, so the pipe is released and closed by hand; the deleter would discard
    // the status, and without the release it would close the pipe a second time. A run cut off by
    // timeout exits with 124, which fails a check for 0.
    const int raw = ::pclose(pipe.release());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        outcome.records.push_back(line);
    }
    std::ifstream err(dir.file("err"));
    // A NUL delimiter makes getline take the whole file, newlines included, so that the lines can
    // be counted later.
    std::getline(err, outcome.err, '\0');
    return outcome;
}

// Returns the raw value after the first occurrence of the key at any depth. An object comes back
// with its braces, a string without its quotes and with escapes left undecoded, and a number as
// its digits. An absent key gives a marker that matches no expected value.
std::string field(const std::string& record, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = record.find(key);
    if (at == std::string::npos) {
        return "<missing>";
    }
    const std::size_t start = at + key.size();
    if (record[start] == '"') {
        return record.substr(start + 1, record.find('"', start + 1) - start - 1);
    }
    if (record[start] == '{') {
        // The object up to its own closing brace (its members hold no strings with braces).
        int depth = 0;
        std::size_t end = start;
        // The depth is still 0 on entry, so the body must run once before the test. For
        // {"parts":[{...}]} it goes 1, 2, 1, 0 and stops just past the last brace.
        do {
            depth += record[end] == '{' ? 1 : record[end] == '}' ? -1 : 0;
            ++end;
        } while (depth > 0 && end < record.size());
        return record.substr(start, end - start);
    }
    return record.substr(start, record.find_first_of(",}", start) - start);
}

// A 640 x 480 picture with these symbols side by side (4-pixel modules, each turned another way).
test::Picture pictureOf(const std::vector<const test::Symbol*>& symbols) {
    test::Picture picture;
    int left = 20;
    for (const test::Symbol* symbol : symbols) {
        test::Placement placement;
        placement.left = left;
        // Left edges of 20, 230 and 440 give 0, 1 and 2 quarter turns. A fourth symbol would start
        // at 650, outside the picture, so three is the limit.
        placement.quarterTurns = static_cast<int>(left / 210) % 4;
        test::drawSymbol(picture, *symbol, placement);
        left += 210;
    }
    return picture;
}

std::string writePng(const test::ScratchDirectory& dir, const std::string& name,
                     const std::vector<const test::Symbol*>& symbols) {
    const test::Picture picture = pictureOf(symbols);
    const std::string path = dir.file(name);
    stbi_write_png(path.c_str(), picture.width, picture.height, 1, picture.grey.data(), picture.width);
    return path;
}

// A YUV4MPEG2 clip, one frame per entry (an empty entry is a frame without a symbol).
std::string writeClip(const test::ScratchDirectory& dir, const std::string& name,
                      const std::vector<std::vector<const test::Symbol*>>& frames) {
    const std::string path = dir.file(name);
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W640 H480 F30:1 Ip A1:1 C420jpeg\n";
    // Both chroma planes of a 4:2:0 frame at once, each 320 x 240, filled with the neutral value
    // 128 so that the frame is grey.
    const std::string chroma(std::size_t{320} * 240 * 2, '\x80');
    for (const auto& symbols : frames) {
        test::Picture picture = pictureOf(symbols);
        for (unsigned char& y : picture.grey) {
            // Full-range grey becomes limited-range luma, rounded: 0 gives 16 and 255 gives 235.
            y = static_cast<unsigned char>(16 + (y * 219 + 127) / 255);
        }
        out << "FRAME\n";
        out.write(reinterpret_cast<const char*>(picture.grey.data()),
                  static_cast<std::streamsize>(picture.grey.size()));
        out.write(chroma.data(), static_cast<std::streamsize>(chroma.size()));
    }
    return path;
}

// Key order and the lack of spaces matter, because the result is compared as text. Position 1 of 3
// with parity 5, incomplete, gives
// {"parts":[{"position":1,"total":3,"parity":5}],"complete":false}.
std::string sequenceOf(const std::vector<int>& positions, int total, int parity, bool complete) {
    std::string parts;
    for (const int position : positions) {
        parts += (parts.empty() ? "" : ",") + std::string("{\"position\":") + std::to_string(position) +
                 ",\"total\":" + std::to_string(total) + ",\"parity\":" + std::to_string(parity) + "}";
    }
    return "{\"parts\":[" + parts + "],\"complete\":" + (complete ? "true" : "false") + "}";
}

// XOR over the bytes of the whole message, not of one part: "AB" gives 0x41 ^ 0x42 = 3. The cast
// keeps bytes above 127 from turning negative.
int parityOf(const std::string& text) {
    int parity = 0;
    for (const char c : text) {
        parity ^= static_cast<unsigned char>(c);
    }
    return parity;
}

TEST(KodeonScanSequences, PartsJoinWithinOnePictureOrClipOnly) {
    const std::string first = "Kodeon joins the three parts";
    const std::string second = "A second message, interleaved";
    const std::vector<test::Symbol> a = test::encodeSequence(first, 2, 'H');
    const std::vector<test::Symbol> b = test::encodeSequence(second, 2, 'H');
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    const int pa = parityOf(first);
    const int pb = parityOf(second);
    const test::ScratchDirectory dir;

    struct Record {
        std::string text;
        int frame;
        std::string sequence;
    };
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<Record> records;
    };
    // Building this table also writes the files. Frames count from 0, and a joined message carries
    // the frame that completed it: the shuffled clip reads its last missing part at frame 5. An
    // unjoined part keeps the frame where it was read itself.
    const std::vector<Case> cases = {
        {"one_picture",
         {writePng(dir, "together.png", {&a[1], &a[2], &a[0]})},
         {{first, 0, sequenceOf({1, 2, 3}, 3, pa, true)}}},
        {"shuffled_clip",
         {writeClip(dir, "shuffled.y4m", {{&a[2]}, {}, {&a[0]}, {&a[0]}, {}, {&a[1]}, {}})},
         {{first, 5, sequenceOf({1, 2, 3}, 3, pa, true)}}},
        {"interleaved_clip",
         {writeClip(dir, "interleaved.y4m", {{&a[0]}, {&b[2]}, {&a[1]}, {&b[0]}, {&b[1]}, {&a[2]}})},
         {{second, 4, sequenceOf({1, 2, 3}, 3, pb, true)}, {first, 5, sequenceOf({1, 2, 3}, 3, pa, true)}}},
        // A part missing: the parts read, in position order, each marked incomplete.
        {"missing_part",
         {writeClip(dir, "missing.y4m", {{&a[2]}, {}, {&a[0]}})},
         {{"<part 1>", 2, sequenceOf({1}, 3, pa, false)}, {"<part 3>", 0, sequenceOf({3}, 3, pa, false)}}},
        // Separate files are separate readings: never joined.
        {"separate_files",
         {writePng(dir, "p1.png", {&a[0]}), writePng(dir, "p2.png", {&a[1]}),
          writePng(dir, "p3.png", {&a[2]})},
         {{"<part 1>", 0, sequenceOf({1}, 3, pa, false)},
          {"<part 2>", 0, sequenceOf({2}, 3, pa, false)},
          {"<part 3>", 0, sequenceOf({3}, 3, pa, false)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = scan(c.files, dir);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        ASSERT_EQ(outcome.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const std::string& record = outcome.records[i];
            const Record& expected = c.records[i];
            // Texts starting with "<part" are placeholders, since the split points are left to the
            // encoder; such records are checked by frame and sequence alone.
            if (!expected.text.starts_with("<part")) {
                EXPECT_EQ(field(record, "text"), expected.text);
            }
            EXPECT_EQ(field(record, "frame"), std::to_string(expected.frame));
            EXPECT_EQ(field(record, "sequence"), expected.sequence);
            EXPECT_LT(record.find("\"reader\""), record.find("\"sequence\""));
        }
    }

    // Every symbol of the picture (--all): the whole message stands for its parts, which are not listed.
    const Outcome all = scan({"--all", dir.file("together.png")}, dir);
    ASSERT_EQ(all.records.size(), 1u);
    EXPECT_EQ(field(all.records[0], "text"), first);
    // Cutting the record at the symbols key makes the search below find the text inside the list,
    // not the record's own text before it.
    const std::string symbols = all.records[0].substr(all.records[0].find("\"symbols\":"));
    EXPECT_EQ(field(symbols, "text"), first);
    EXPECT_EQ(symbols.find("\"text\":", symbols.find("\"text\":") + 1), std::string::npos) << symbols;

    // Every part there but a wrong parity: one line says so, and the parts are printed incomplete.
    const std::vector<test::Symbol> wrong = test::encodePieces({"wrong ", "parity"}, 1, 'L', 0x11);
    // The bytes of "wrong parity" XOR to 0x44, while both symbols carry 0x11, so the set is full
    // yet must not join.
    ASSERT_EQ(wrong.size(), 2u);
    const Outcome outcome = scan({writePng(dir, "wrong.png", {&wrong[0], &wrong[1]})}, dir);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.records.size(), 2u);
    EXPECT_EQ(field(outcome.records[0], "text"), "wrong ");
    EXPECT_EQ(field(outcome.records[1], "sequence"), sequenceOf({2}, 2, 0x11, false));
    EXPECT_NE(outcome.err.find("parity"), std::string::npos);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

} // namespace
} // namespace kodeon
