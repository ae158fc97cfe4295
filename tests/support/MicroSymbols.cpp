#include "tests/support/MicroSymbols.h"

#include "tests/support/QrencodeSymbol.h"

#include <array>
#include <cstdio>
#include <memory>
#include <qrencode.h>
#include <sstream>

namespace kodeon::test {

namespace {

// The most characters of each type and mode (numeric, alphanumeric, byte, Kanji); 0 where there is no
// such mode.
struct Capacity {
    const char* type;
    int version;
    char level;
    std::array<int, 4> characters;
};
constexpr std::array<Capacity, 8> kCapacities = {{
    {"M1", 1, 'L', {5, 0, 0, 0}},
    {"M2-L", 2, 'L', {10, 6, 0, 0}},
    {"M2-M", 2, 'M', {8, 5, 0, 0}},
    {"M3-L", 3, 'L', {23, 14, 9, 6}},
    {"M3-M", 3, 'M', {18, 11, 7, 4}},
    {"M4-L", 4, 'L', {35, 21, 15, 9}},
    {"M4-M", 4, 'M', {30, 18, 13, 8}},
    {"M4-Q", 4, 'Q', {21, 13, 9, 5}},
}};

std::string textOf(Mode mode, int characters) {
    static constexpr const char* kDigits = "31415926535897932384626433832795";
    static constexpr const char* kAlphanumeric = "HELLO $%*+-./:WORLD0123456789";
    // Shift JIS: nichi, hon, go, kan, ji (both Kanji ranges' first block).
    static constexpr std::array<const char*, 5> kKanji = {"\x93\xfa", "\x96\x7b", "\x8c\xea", "\x8a\xbf",
                                                          "\x8e\x9a"};
    std::string text;
    for (int k = 0; k < characters; ++k) {
        switch (mode) {
        case Mode::Numeric:
            text.push_back(kDigits[k % 32]);
            break;
        case Mode::Alphanumeric:
            text.push_back(kAlphanumeric[k % 29]);
            break;
        case Mode::Byte:
            text.push_back(k == 1 ? '\xe9' : static_cast<char>('a' + k % 26));
            break;
        case Mode::Kanji:
            text += kKanji[static_cast<std::size_t>(k % 5)];
            break;
        }
    }
    return text;
}

const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::Numeric:
        return "Numeric";
    case Mode::Alphanumeric:
        return "Alphanumeric";
    case Mode::Byte:
        return "Byte";
    default:
        return "Kanji";
    }
}

std::string hexOf(const std::string& bytes) {
    static constexpr const char* kHex = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// segno reads the cases from its script and prints, per case, the type it made and its rows of 0 and 1
// ("-" where it refused). Kanji arrive as Shift JIS and are passed as text, bytes as bytes.
constexpr const char* kSegnoScript = R"(
import sys, segno
for line in sys.argv[1:]:
    version, error, mode, data = line.split(':')
    content = bytes.fromhex(data)
    if mode == 'kanji':
        content = content.decode('shift_jis')
    elif mode != 'byte':
        content = content.decode('ascii')
    try:
        q = segno.make_micro(content, error=None if version == 'M1' else error, version=version, mode=mode,
                             boost_error=False)
        print(q.designator, ''.join(''.join(str(b & 1) for b in row) for row in q.matrix))
    except Exception:
        print('-')
)";

const char* segnoMode(Mode mode) {
    switch (mode) {
    case Mode::Numeric:
        return "numeric";
    case Mode::Alphanumeric:
        return "alphanumeric";
    case Mode::Byte:
        return "byte";
    default:
        return "kanji";
    }
}

} // namespace

const std::vector<MicroCase>& microCases() {
    static const std::vector<MicroCase> cases = [] {
        std::vector<MicroCase> out;
        for (const Capacity& c : kCapacities) {
            for (int m = 0; m < 4; ++m) {
                if (c.characters[static_cast<std::size_t>(m)] > 0) {
                    const auto mode = static_cast<Mode>(m);
                    out.push_back(MicroCase{c.type, c.version, c.level, mode,
                                            textOf(mode, c.characters[static_cast<std::size_t>(m)])});
                }
            }
        }
        return out;
    }();
    return cases;
}

std::string microCaseName(const MicroCase& c) {
    std::string name = std::string(c.type) + "_" + modeName(c.mode);
    for (char& ch : name) {
        ch = ch == '-' ? '_' : ch;
    }
    return name;
}

std::optional<Symbol> encodeMicroSymbol(const MicroCase& c) {
    QRinput* input = QRinput_newMQR(c.version, qrencodeLevel(c.level));
    if (input == nullptr) {
        return std::nullopt;
    }
    if (QRinput_append(input, qrencodeMode(c.mode), static_cast<int>(c.text.size()),
                       reinterpret_cast<const unsigned char*>(c.text.data())) != 0) {
        QRinput_free(input);
        return std::nullopt;
    }
    QRcode* code = QRcode_encodeInput(input);
    QRinput_free(input);
    if (code == nullptr) {
        return std::nullopt;
    }
    const Symbol symbol = symbolOf(*code);
    QRcode_free(code);
    if (symbol.version != c.version || symbol.width != 2 * c.version + 9) {
        return std::nullopt;
    }
    return symbol;
}

std::vector<std::optional<Symbol>> segnoMicroSymbols(const std::vector<MicroCase>& cases) {
    std::string command = "/usr/bin/python3 -c \"$(cat <<'EOF'\n";
    command += kSegnoScript;
    command += "\nEOF\n)\"";
    for (const MicroCase& c : cases) {
        // The version alone ("M2"), the level apart.
        command +=
            " M" + std::to_string(c.version) + ":" + c.level + ":" + segnoMode(c.mode) + ":" + hexOf(c.text);
    }
    command += " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::optional<Symbol>> symbols;
    if (!pipe) {
        return symbols;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        output.append(buffer.data(), n);
    }
    std::istringstream lines(output);
    std::string line;
    for (std::size_t k = 0; k < cases.size() && std::getline(lines, line); ++k) {
        std::istringstream fields(line);
        std::string designator;
        std::string bits;
        fields >> designator >> bits;
        const int width = 2 * cases[k].version + 9;
        if (designator != cases[k].type || bits.size() != static_cast<std::size_t>(width) * width) {
            symbols.emplace_back();
            continue;
        }
        Symbol symbol;
        symbol.version = cases[k].version;
        symbol.width = width;
        for (const char b : bits) {
            symbol.dark.push_back(b == '1' ? 1 : 0);
        }
        symbols.emplace_back(std::move(symbol));
    }
    if (symbols.size() != cases.size()) {
        symbols.clear();
    }
    return symbols;
}

Symbol transposed(const Symbol& symbol) {
    Symbol out = symbol;
    for (int y = 0; y < symbol.width; ++y) {
        for (int x = 0; x < symbol.width; ++x) {
            out.dark[static_cast<std::size_t>(y) * symbol.width + x] =
                symbol.dark[static_cast<std::size_t>(x) * symbol.width + y];
        }
    }
    return out;
}

} // namespace kodeon::test
