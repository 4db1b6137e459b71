// The symbol table: interning is exact, ids stay stable while the index grows, and names
// that differ only in letter case share a folded id.
#include "core/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SymbolsTest, IdsStayStableAcrossGrowthAndCaseVariantsShareAFold) {
    // Enough new names to make the index grow several times over.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 20000; ++i) ids.push_back(intern("sym-" + std::to_string(i)));
    for (int i = 0; i < 20000; ++i) {
        std::string name = "sym-" + std::to_string(i);
        ASSERT_EQ(intern(name), ids[i]) << name;
        ASSERT_EQ(symbol_name(ids[i]), name);
        ASSERT_EQ(symbol_length(ids[i]), name.size());
    }

    uint32_t lower = intern("mixed-case"), upper = intern("MIXED-Case");
    EXPECT_NE(lower, upper);  // exact interning
    EXPECT_EQ(fold_of_symbol(upper), lower);
    EXPECT_EQ(fold_of_symbol(lower), lower);
    EXPECT_TRUE(same_name(lower, upper));

    // Prefixes, the empty name and embedded NULs are names of their own.
    EXPECT_NE(intern("abc"), intern("ab"));
    EXPECT_NE(intern(std::string_view("a\0b", 3)), intern("a"));
    EXPECT_EQ(intern(std::string_view("a\0b", 3)), intern(std::string_view("a\0b", 3)));
    EXPECT_EQ(intern(""), intern(""));
}

}  // namespace
