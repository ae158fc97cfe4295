// CodeProc::produceData on sampled module matrices: versions 1-L, 4-M and 9-H, clean and with as many
// codeword errors in every block as the block can correct.

#include "decode/CodeProc.h"
#include "decode/DecodeStatus.h"
#include "decode/ModuleMatrix.h"
#include "tests/support/DecodeFixtures.h"
#include "tests/support/SymbolRenderer.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace kodeon {
namespace {

// The symbol's modules, damaged if asked: t codewords (half the block's error-correction codewords)
// inverted in every block, spread over its data and error-correction parts.
std::unique_ptr<ModuleMatrix> damagedMatrix(int version, char level, bool withErrors) {
    // Byte data filling most of the symbol (1-L holds 17 bytes, 4-M 62, 9-H 84).
    const std::size_t size = version == 1 ? 14 : version == 4 ? 50 : 80;
    std::string data = "https://kodeon.example/";
    while (data.size() < size) {
        data += static_cast<char>('a' + data.size() % 26);
    }
    data.resize(size);
    auto symbol = test::encodeSymbol(data, version, level, test::Mode::Byte);
    if (!symbol) {
        throw std::runtime_error("libqrencode could not make the benchmark symbol");
    }
    auto matrix = test::makeMatrix(*symbol);
    if (withErrors) {
        const auto order = test::placementOrder(version);
        for (const auto& block : test::blockLayout(version, test::indicatorOf(level))) {
            const int t = static_cast<int>(block.ecc.size()) / 2;
            const int n = static_cast<int>(block.data.size() + block.ecc.size());
            for (int i = 0; i < t; ++i) {
                const int member = (i * n) / t; // spread over the whole block
                const int k = member < static_cast<int>(block.data.size())
                                  ? block.data[static_cast<std::size_t>(member)]
                                  : block.ecc[static_cast<std::size_t>(member) - block.data.size()];
                test::flipCodeword(*matrix, order, k);
            }
        }
    }
    return matrix;
}

void produceData(benchmark::State& state, int version, char level, bool withErrors) {
    const auto source = damagedMatrix(version, level, withErrors);
    const int len = source->getWidth();

    for (auto _ : state) {
        // The decoder unmasks in place, so each run decodes a fresh copy (as the driver hands it a fresh
        // grid every frame).
        ByteArray2D grid(len, len);
        std::memcpy(grid[0], source->getCells()[0], static_cast<std::size_t>(len) * len);
        ModuleMatrix matrix(grid.release(), len, len);
        matrix.setType(ModuleMatrix::kQRCode);
        DecodeStatus status;
        CodeProc decoder(&status, &matrix);
        const DecodedText text = decoder.produceData();
        if (text.empty() || status.isError()) {
            state.SkipWithError("the benchmark symbol did not decode");
            break;
        }
        benchmark::DoNotOptimize(text.bytes().data());
    }
}

const bool registered = [] {
    struct Case {
        int version;
        char level;
    };
    for (const Case c : {Case{1, 'L'}, Case{4, 'M'}, Case{9, 'H'}}) {
        for (const bool withErrors : {false, true}) {
            const std::string name = "CodeProc/produceData/" + std::to_string(c.version) + "-" + c.level +
                                     (withErrors ? "/t_errors_per_block" : "/clean");
            benchmark::RegisterBenchmark(name.c_str(), produceData, c.version, c.level, withErrors)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
} // namespace kodeon
