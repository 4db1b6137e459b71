// Library functions with a C++ form: every function the library marks "; [intrinsic]"
// must have its intrinsic after boot. A marked body changed in the library, or a C++
// copy that no longer matches it, leaves the function without one and fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/alloc.h"
#include "core/call.h"
#include "core/context.h"
#include "core/fast_paths.h"
#include "core/intrinsic.h"
#include "core/symbols.h"
#include "host/boot.h"

namespace {

// The names of the functions marked in the library texts: the set-word on the first line
// after each mark that is not a comment.
std::set<std::string> marked_functions() {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(TAVOK_SOURCE_DIR "/src/host/boot")) {
        if (entry.path().extension() != ".tav") continue;
        std::ifstream in(entry.path());
        std::string line;
        bool marked = false;
        while (std::getline(in, line)) {
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            if (line.compare(start, 13, "; [intrinsic]") == 0) {
                marked = true;
            } else if (marked && line[start] != ';') {
                size_t colon = line.find(':', start);
                names.insert(line.substr(start, colon - start));
                marked = false;
            }
        }
    }
    return names;
}

TEST(LibraryIntrinsics, EveryMarkedFunctionHasItsIntrinsicAfterBoot) {
    if (!kFastPaths) GTEST_SKIP() << "built with the general paths only";
    gc_start();
    boot_interpreter();
    std::set<std::string> marked = marked_functions();
    ASSERT_FALSE(marked.empty());
    for (const std::string& name : marked) {
        const Value* slot = global_slot(name);
        ASSERT_NE(slot, nullptr) << name;
        ASSERT_EQ(slot->type, TypeCode::Function) << name;
        EXPECT_NE(slot->p.ptr.function->intrinsic, nullptr)
            << name << ": its body no longer reads as the C++ form expects";
    }
    // And nothing has an intrinsic that the library does not mark.
    for (int32_t i = 0; i < g_global->count; ++i) {
        const Value& v = g_global->values[i];
        if (v.type != TypeCode::Function || !v.p.ptr.function->intrinsic) continue;
        const char* name = symbol_name(g_global->names[i]);
        EXPECT_TRUE(marked.count(name)) << name << " has an intrinsic but no mark";
    }
}

}  // namespace
