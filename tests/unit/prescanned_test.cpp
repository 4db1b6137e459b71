// Prescanned texts: every boot text has a form in the table this build links, and each
// form loads as exactly the block the scanner makes of its text; forms of other texts,
// damaged forms and blocks the form cannot carry are refused.
#include "text/prescanned.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/series.h"
#include "core/symbols.h"
#include "host/boot_texts.h"
#include "text/scanner.h"

namespace {

class PrescannedTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool started = (gc_start(), true);
        (void)started;
    }
};

Value scanned(const std::string& text) {
    Value block;
    scan_text(block, text);
    return block;
}

// Every symbol interned so far: a superset of what any scan in this process interned.
std::vector<uint32_t> all_symbols() {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id < symbol_end(); ++id) ids.push_back(id);
    return ids;
}

bool round_trip(const Value& block, Value& back) {
    std::vector<uint32_t> symbols = all_symbols();
    std::string form;
    if (!write_prescanned(form, block, symbols.data(), symbols.size())) return false;
    return read_prescanned(back, reinterpret_cast<const uint8_t*>(form.data()), form.size());
}

TEST_F(PrescannedTest, EveryBootTextLoadsAsItsScan) {
    for (const BootText* text = kBootTexts; text->name; ++text) {
        SCOPED_TRACE(text->name);
        const PrescannedText* form = find_prescanned(prescanned_texts(), text->name, text->hash);
        ASSERT_NE(form, nullptr) << "the build made no form of this text";
        Value loaded;
        ASSERT_TRUE(read_prescanned(loaded, form->form, form->size));
        EXPECT_TRUE(same_scanned(loaded, scanned(std::string(text->text, text->length))));
    }
}

TEST_F(PrescannedTest, EveryKindOfLiteralSurvives) {
    Value block = scanned(
        "a b: :c 'd /e f/g/1 h/i: :j/k 'l/m (n) [o [p]]\n"
        "1 -2 3.5 1e3 #\"x\" #\"^(tab)\" 1.2.3 4x5 $6.70 10:20:30 1-Feb-2003/4:05:06+7:00\n"
        "\"str^/\" {multi\nline} %file.txt http://host/p a@b.c #issue <tag attr> #{DEADBEEF}\n"
        "#[none] #[true] #[unset] 64#{AQID}\n");
    Value back;
    ASSERT_TRUE(round_trip(block, back));
    EXPECT_TRUE(same_scanned(block, back));
    // The comparison itself sees a changed line break, text and number.
    for (const char* other : {"a b: :c 'd /e f/g/1 h/i: :j/k 'l/m (n)\n[o [p]]",
                              "1 -2 3.5 1e3 #\"y\"", "\"str^/\" {multi\nlinE}", "1 -2 3.25"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(same_scanned(scanned(other), back));
    }
}

TEST_F(PrescannedTest, RefusesWhatTheFormCannotCarry) {
    // A series reached twice would come back as two.
    Value shared = scanned("[x] y");
    Value inner = *cell_at(series_of(shared), 0);
    append_cell(series_of(shared), inner);
    Value back;
    EXPECT_FALSE(round_trip(shared, back));
    // A word bound to a context.
    Value bound = scanned("x");
    cell_at(series_of(bound), 0)->p.word.binding = new_context(nullptr);
    EXPECT_FALSE(round_trip(bound, back));
    // A word whose name is not among the symbols given.
    Value word = scanned("zq-unlisted");
    std::vector<uint32_t> symbols = {intern("x")};
    std::string form;
    EXPECT_FALSE(write_prescanned(form, word, symbols.data(), symbols.size()));
}

TEST_F(PrescannedTest, DamagedOrForeignFormsAreNotUsed) {
    Value block = scanned("alpha [beta \"gamma\"] 42");
    std::vector<uint32_t> symbols = all_symbols();
    std::string form;
    ASSERT_TRUE(write_prescanned(form, block, symbols.data(), symbols.size()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(form.data());
    Value out;
    make_integer(out, 7);
    for (size_t cut : {size_t{0}, size_t{3}, form.size() / 2, form.size() - 1}) {
        EXPECT_FALSE(read_prescanned(out, bytes, cut)) << cut;
        EXPECT_EQ(out.type, TypeCode::Integer);
    }
    std::string longer = form + "x";
    EXPECT_FALSE(
        read_prescanned(out, reinterpret_cast<const uint8_t*>(longer.data()), longer.size()));
    std::string other_version = form;
    other_version[4] ^= 0x7f;
    EXPECT_FALSE(read_prescanned(out, reinterpret_cast<const uint8_t*>(other_version.data()),
                                 other_version.size()));

    // A form made from another text than the one embedded is not picked.
    const PrescannedText table[] = {{"mezzanine", "1234", bytes, form.size()},
                                    {nullptr, nullptr, nullptr, 0}};
    EXPECT_EQ(find_prescanned(table, "mezzanine", "1234"), &table[0]);
    EXPECT_EQ(find_prescanned(table, "mezzanine", "5678"), nullptr);
    EXPECT_EQ(find_prescanned(table, "vid", "1234"), nullptr);
    EXPECT_EQ(find_prescanned(nullptr, "vid", "1234"), nullptr);
}

}  // namespace
