// The byte search under find: every start position and text length around the sixteen-byte
// blocks, bytes that differ from a letter only in the case bit, bytes from 128 up, and
// needles that keep producing false candidates, each checked against a plain search.
#include "natives/series/byte_search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

int64_t plain_search(const std::string& hay, const std::string& needle, bool fold) {
    int64_t n = static_cast<int64_t>(hay.size());
    int64_t m = static_cast<int64_t>(needle.size());
    for (int64_t p = 0; p + m <= n; ++p) {
        bool same = true;
        for (int64_t k = 0; k < m && same; ++k) {
            auto a = static_cast<uint8_t>(hay[p + k]);
            auto b = static_cast<uint8_t>(needle[k]);
            same = fold ? fold_ascii(a) == fold_ascii(b) : a == b;
        }
        if (same) return p;
    }
    return -1;
}

int64_t search(const std::string& hay, const std::string& needle, bool fold) {
    // The text is copied to a buffer of its exact size so that a read past its end shows
    // under the sanitizers.
    std::unique_ptr<uint8_t[]> text(new uint8_t[hay.size()]);
    std::memcpy(text.get(), hay.data(), hay.size());
    return byte_search(text.get(), static_cast<int64_t>(hay.size()),
                       reinterpret_cast<const uint8_t*>(needle.data()),
                       static_cast<int64_t>(needle.size()), fold);
}

TEST(ByteSearch, FindsTheNeedleAtEveryPositionOfEveryLength) {
    for (bool fold : {false, true}) {
        for (std::string needle : {"q", "Qz", "lAzY", "0123456789abcdefGH"}) {
            for (size_t n = needle.size(); n < 70; ++n) {
                for (size_t at = 0; at + needle.size() <= n; ++at) {
                    std::string hay(n, '.');
                    std::string placed = needle;
                    if (fold)
                        for (char& c : placed)
                            c = static_cast<char>(c ^ (std::isalpha(c) ? 0x20 : 0));
                    hay.replace(at, needle.size(), placed);
                    ASSERT_EQ(search(hay, needle, fold), static_cast<int64_t>(at))
                        << "fold " << fold << " needle " << needle << " length " << n;
                }
            }
        }
    }
}

TEST(ByteSearch, CaseBitAloneMatchesOnlyLetters) {
    // '@' '[' '`' '{' and 0xC1/0xE1 differ from a letter or each other by 0x20 only.
    std::string filler(40, '`');
    EXPECT_EQ(search(filler + "@", "@", true), 40);
    EXPECT_EQ(search(filler + "@x", "@X", true), 40);
    EXPECT_EQ(search(std::string(40, '{') + "[a", "[A", true), 40);
    EXPECT_EQ(search(std::string(40, '[') + "{a", "{A", true), 40);
    EXPECT_EQ(search(std::string(40, '\xC1') + "\xE1", "\xE1", true), 40);
    EXPECT_EQ(search(std::string(40, '\xE1') + "x", "\xC1x", true), -1);
    EXPECT_EQ(search(std::string(40, 'A') + "b", "ab", true), 39);
    EXPECT_EQ(search(std::string(40, 'A') + "b", "ab", false), -1);
}

TEST(ByteSearch, AgreesWithAPlainSearchOnRandomTexts) {
    const std::string alphabet = std::string("aAbB@`[{z\xC1\xE1 ") + '\0';
    std::mt19937 random(12345);
    auto pick = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string hay = pick(random() % 90);
        std::string needle = pick(1 + random() % 5);
        if (!hay.empty() && random() % 2) {  // often a needle taken from the text
            size_t at = random() % hay.size();
            needle = hay.substr(at, 1 + random() % 20);
        }
        for (bool fold : {false, true})
            ASSERT_EQ(search(hay, needle, fold), plain_search(hay, needle, fold))
                << "round " << round << " fold " << fold;
    }
}

TEST(ByteSearch, ManyFalseCandidatesStillFindTheMatch) {
    // Every position passes both probes of "aaa...ab" until the very end.
    std::string needle = std::string(40, 'a') + "b";
    std::string hay = std::string(20000, 'a') + "b" + std::string(100, 'a');
    for (bool fold : {false, true}) {
        EXPECT_EQ(search(hay, needle, fold), 20000 - 40);
        EXPECT_EQ(search(hay.substr(0, 20000), needle, fold), -1);
    }
}

TEST(ByteSearch, EmptyAndOversizedNeedles) {
    EXPECT_EQ(search("abc", "", true), 0);
    EXPECT_EQ(search("", "", false), 0);
    EXPECT_EQ(search("abc", "abcd", true), -1);
    EXPECT_EQ(search("", "a", false), -1);
}

}  // namespace
