// The native table's shape: its row count, its one duplicate name, and operator rows.
#include "core/native_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(NativeTable, HasEveryRowOnceExceptBitsetTest) {
    EXPECT_EQ(kNativeCount, 329);
    std::set<std::string> seen;
    std::set<std::string> duplicates;
    // A name whose insert into seen fails has appeared before, so duplicates ends up holding each
    // repeated name once.
    for (int i = 0; i < kNativeCount; ++i)
        if (!seen.insert(kNativeTable[i].name).second) duplicates.insert(kNativeTable[i].name);
    EXPECT_EQ(duplicates, std::set<std::string>{"bitset?"});
    // Even though the name is on two rows, the lookup must still settle on row 159.
    EXPECT_EQ(find_native_row("bitset?"), 159);
}

TEST(NativeTable, OperatorsNameExistingRows) {
    EXPECT_EQ(kOperatorCount, 15);
    // A negative row means the operator's native name matched no row; the failure message shows
    // its symbol.
    for (int i = 0; i < kOperatorCount; ++i)
        EXPECT_GE(find_native_row(kOperators[i].native), 0) << kOperators[i].symbol;
}
