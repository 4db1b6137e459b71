// Runs script case tables. Each file boots one interpreter and runs its cases in order
// in the global context. A case line ends in `; == mold` (expected molded result) or
// `; !! id` (expected error id); lines without a marker are set-up run with the next case.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/series.h"
#include "host/boot.h"
#include "text/mold.h"
#include "text/scanner.h"

namespace {

struct Totals {
    int passed = 0;
    int failed = 0;
};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Evaluates `code`; returns the molded result, or "!! id" when an error was raised.
std::string evaluate(const std::string& code) {
    Value block, result;
    scan_text(block, code);
    try {
        TrapScope scope;
        do_block(result, block);
        g_stop = Stop::None;
    } catch (const ScriptError&) {
        g_stop = Stop::None;
        Value error;
        error_value_from_state(error, block);
        return std::string("!! ") + error.p.ptr.error->id;
    } catch (const ThrowSignal&) {
        return "!! no-catch";
    }
    return mold_to_text(result, MoldMode::Mold);
}

void run_file(const char* path, Totals& totals) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        ++totals.failed;
        return;
    }
    std::string line, setup;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t eq = line.rfind("; ==");
        size_t err = line.rfind("; !!");
        size_t marker = eq != std::string::npos ? eq : err;
        if (eq != std::string::npos && err != std::string::npos) marker = std::max(eq, err);
        if (marker == std::string::npos) {
            setup += line + "\n";
            continue;
        }
        std::string code = setup + line.substr(0, marker);
        bool wants_error = marker == err;
        std::string expected = trim(line.substr(marker + 4));
        setup.clear();
        if (trim(line.substr(0, marker)).empty() &&
            code.find_first_not_of(" \t\r\n") == std::string::npos)
            continue;
        std::string got = evaluate(code);
        std::string want = wants_error ? "!! " + expected : expected;
        if (got == want) {
            ++totals.passed;
        } else {
            ++totals.failed;
            std::printf("%s:%d: %s\n    expected: %s\n    got:      %s\n", path, number,
                        trim(line.substr(0, marker)).c_str(), want.c_str(), got.c_str());
        }
    }
}

struct Run {
    int argc;
    char** argv;
    int status;
};

void run_all(void* p) {
    Run* run = static_cast<Run*>(p);
    Totals totals;
    for (int i = 1; i < run->argc; ++i) {
        try {
            boot_interpreter();
            run_file(run->argv[i], totals);
        } catch (const QuitSignal& quit) {
            std::printf("%s: the script ended the process (code %d)\n", run->argv[i], quit.code);
            ++totals.failed;
        }
    }
    std::fflush(stdout);
    std::printf("%d passed, %d failed\n", totals.passed, totals.failed);
    run->status = totals.failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    gc_start();
    // The build writes this runner's own image of the booted heap, as it does the
    // interpreter's: the case tables run on the restored heap (T2_NO_IMAGE=1: the texts).
    if (int written = write_image_if_requested(); written >= 0) return written;
    Run run{argc, argv, 1};
    run_on_interpreter_stack(run_all, &run);
    return run.status;
}
