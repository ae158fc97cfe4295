#include "tests/support/SequenceFixtures.h"

#include "tests/support/QrencodeSymbol.h"

#include <cstdio>
#include <memory>
#include <qrencode.h>
#include <sstream>

namespace kodeon::test {

namespace {

std::vector<Symbol> toSymbols(QRcode_List* list) {
    std::vector<Symbol> symbols;
    for (QRcode_List* entry = list; entry != nullptr; entry = entry->next) {
        symbols.push_back(symbolOf(*entry->code));
    }
    QRcode_List_free(list);
    return symbols;
}

} // namespace

std::vector<Symbol> encodeSequence(std::string_view data, int version, char level, bool eightBit) {
    const std::string text(data);
    return toSymbols(QRcode_encodeStringStructured(text.c_str(), version, qrencodeLevel(level),
                                                   eightBit ? QR_MODE_8 : QR_MODE_KANJI, 1));
}

std::vector<Symbol> encodePieces(const std::vector<std::string>& pieces, int version, char level,
                                 std::optional<int> parity) {
    using Struct = std::unique_ptr<QRinput_Struct, void (*)(QRinput_Struct*)>;
    Struct input(QRinput_Struct_new(), QRinput_Struct_free);
    if (!input) {
        return {};
    }
    unsigned char xorOfAll = 0;
    for (const std::string& piece : pieces) {
        QRinput* part = QRinput_new2(version, qrencodeLevel(level));
        if (part == nullptr ||
            QRinput_append(part, QR_MODE_8, static_cast<int>(piece.size()),
                           reinterpret_cast<const unsigned char*>(piece.data())) != 0 ||
            QRinput_Struct_appendInput(input.get(), part) < 0) {
            QRinput_free(part);
            return {};
        }
        for (const char c : piece) {
            xorOfAll ^= static_cast<unsigned char>(c);
        }
    }
    QRinput_Struct_setParity(input.get(), static_cast<unsigned char>(parity.value_or(xorOfAll)));
    if (QRinput_Struct_insertStructuredAppendHeaders(input.get()) != 0) {
        return {};
    }
    return toSymbols(QRcode_encodeInputStructured(input.get()));
}

std::vector<Symbol> segnoSequence(std::string_view data, int symbols) {
    // The data goes in as hexadecimal, so that no byte of it needs quoting; each symbol comes back as one
    // line of 0 and 1 per module row, a blank line after each symbol.
    std::string hex;
    constexpr char kHex[] = "0123456789abcdef";
    for (const char c : data) {
        hex += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
        hex += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    const std::string command = "/usr/bin/python3 -c \"import segno,sys\n"
                                "seq = segno.make_sequence(bytes.fromhex('" +
                                hex + "').decode('utf-8'), symbol_count=" + std::to_string(symbols) +
                                ", error='m', boost_error=False)\n"
                                "for qr in seq:\n"
                                "    print('\\n'.join(''.join(str(b) for b in row) for row in qr.matrix))\n"
                                "    print()\" 2>/dev/null";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return {};
    }
    std::string output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        output.append(buffer, got);
    }
    std::vector<Symbol> result;
    std::vector<std::string> rows;
    std::istringstream lines(output);
    std::string line;
    const auto flush = [&] {
        if (rows.empty()) {
            return;
        }
        Symbol symbol;
        symbol.width = static_cast<int>(rows.size());
        symbol.version = (symbol.width - 17) / 4;
        for (const std::string& row : rows) {
            for (const char c : row) {
                symbol.dark.push_back(c == '1' ? 1 : 0);
            }
        }
        result.push_back(std::move(symbol));
        rows.clear();
    };
    while (std::getline(lines, line)) {
        if (line.empty()) {
            flush();
        } else {
            rows.push_back(line);
        }
    }
    flush();
    return result;
}

} // namespace kodeon::test
