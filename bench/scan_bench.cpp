// Scanner throughput: scan_text over a whole text, in bytes per second. Give the text as
// a file (bench/gen_scan_data.py writes one); without a file a built-in text of the same
// kind is generated.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/alloc.h"
#include "text/scanner.h"

namespace {

// The text every iteration scans. main fills it once before the benchmarks run, so the timed loop
// only reads it.
std::string g_text;

// Nested blocks of integers, decimals, strings, words and dates, about `target` bytes.
std::string generate(size_t target) {
    // A fixed seed makes the built-in text the same on every run, so throughput figures from
    // different runs compare.
    std::mt19937 rng(7);
    const char* words[] = {"alpha", "beta", "gamma", "delta", "name", "id", "score", "when"};
    std::string out;
    auto item = [&](auto& self, int depth) -> void {
        // Below depth 3 the draw is modulo 6, so the default case (a nested block) can come up;
        // from depth 3 on it is modulo 5, which allows only leaves. That is what bounds the
        // nesting.
        switch (rng() % (depth < 3 ? 6 : 5)) {
            case 0:
                out += std::to_string(rng() % 100000);
                break;
            case 1:
                out += std::to_string(rng() % 1000) + "." + std::to_string(rng() % 100);
                break;
            case 2:
                out += "\"text " + std::to_string(rng() % 1000) + " and more\"";
                break;
            case 3:
                out += words[rng() % 8];
                break;
            case 4:
                out += std::to_string(2000 + rng() % 25) + "-" + std::to_string(1 + rng() % 12) +
                       "-" + std::to_string(1 + rng() % 28);
                break;
            default: {
                out += "[";
                // Each nested block holds 1 to 8 items, separated by single spaces.
                int n = 1 + static_cast<int>(rng() % 8);
                for (int i = 0; i < n; ++i) {
                    if (i) out += ' ';
                    self(self, depth + 1);
                }
                out += "]";
            }
        }
    };
    // The size is checked only between top-level lines, so the text can overrun `target` by up to
    // one line.
    while (out.size() < target) {
        out += "[";
        item(item, 1);
        out += "]\n";
    }
    return out;
}

void BM_ScanText(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh value on each iteration, so every scan builds its result from nothing.
        Value block;
        scan_text(block, g_text);
        benchmark::DoNotOptimize(block);
    }
    // For example, 50 iterations over a 10 MiB text report 500 MiB in total.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(g_text.size()));
}
BENCHMARK(BM_ScanText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    gc_start();
    // Initialize removes the options it recognises from argc and argv, so whatever remains in
    // argv[1] is taken as the data file.
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "scan_bench: cannot read %s\n", argv[1]);
            return 1;
        }
        g_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        // 10 MiB, that is 10485760 bytes.
        g_text = generate(10u * 1024 * 1024);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
