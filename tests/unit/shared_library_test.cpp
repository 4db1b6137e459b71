// Libraries opened on first use: a function is found in a library that exists, and a
// missing library or function gives null instead of failing the process.
#include "core/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

TEST(SharedLibraryTest, FindsFunctionsAndReportsWhatIsMissing) {
    SharedLibrary zlib("libz.so.1");
    auto* version = zlib.function<const char*()>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(zlib.function<void()>("no_such_function_here"), nullptr);

    SharedLibrary missing("libno-such-library.so.0");
    EXPECT_EQ(missing.function<void()>("anything"), nullptr);
    EXPECT_EQ(missing.function<void()>("anything"), nullptr);  // not retried, still null
}

}  // namespace
