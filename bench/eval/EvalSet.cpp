#include "bench/eval/EvalSet.h"

#include "decode/QRmodelInfo.h"

#include <algorithm>
#include <cstdio>
#include <stb_image_write.h>

namespace kodeon::evalset {

std::mt19937 rng(20261218);

namespace {

std::string randomText(std::size_t length, int kind) {
    static const std::string alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    static const std::string bytes =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#=&";
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
        if (kind == 0) {
            s.push_back(static_cast<char>('0' + rng() % 10));
        } else if (kind == 1) {
            s.push_back(alnum[rng() % alnum.size()]);
        } else {
            s.push_back(bytes[rng() % bytes.size()]);
        }
    }
    return s;
}

} // namespace

std::optional<std::pair<test::Symbol, std::string>> makeSymbol(int version, char level) {
    const int indicator = level == 'L'   ? kEcLevelL
                          : level == 'M' ? kEcLevelM
                          : level == 'Q' ? kEcLevelQ
                                         : kEcLevelH;
    const int data = QRmodelInfo(version, indicator).getDataCount();
    const int kind = static_cast<int>(rng() % 3);
    const double perCodeword = kind == 0 ? 2.4 : kind == 1 ? 1.45 : 1.0;
    for (double fill = 0.75; fill > 0.3; fill -= 0.05) {
        const auto length = static_cast<std::size_t>(std::max(1.0, (data - 4) * perCodeword * fill));
        std::string text = randomText(length, kind);
        if (kind == 2 && text.size() > 8) {
            text.replace(0, 8, "https://");
        }
        const test::Mode mode = kind == 0   ? test::Mode::Numeric
                                : kind == 1 ? test::Mode::Alphanumeric
                                            : test::Mode::Byte;
        if (auto symbol = test::encodeSymbol(text, version, level, mode)) {
            return std::make_pair(*symbol, text);
        }
    }
    return std::nullopt;
}

Writer::Writer(const std::filesystem::path& root, const std::string& category) : dir(root / category) {
    std::filesystem::create_directories(dir);
    expected.open(dir / "expected.tsv");
}

std::string Writer::hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

void Writer::write(const std::vector<unsigned char>& rgb, int width, int height,
                   const std::vector<std::string>& texts, int jpegQuality) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.%s", count++, jpegQuality > 0 ? "jpg" : "png");
    const std::string path = (dir / name).string();
    if (jpegQuality > 0) {
        stbi_write_jpg(path.c_str(), width, height, 3, rgb.data(), jpegQuality);
    } else {
        stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3);
    }
    expected << name;
    for (const std::string& text : texts) {
        expected << '\t' << hex(text);
    }
    if (texts.empty()) {
        expected << '\t';
    }
    expected << '\n';
}

} // namespace kodeon::evalset
