/*
 * Checks the Windows-1252 conversions both ways: every byte survives a trip through Unicode and
 * UTF-8, the 0x80..0x9F block maps to its own code points, and the way back puts '?' for whatever
 * it cannot map, with forms that list or count those places.
 */
#include "platform/rtl/Win1252.h"

#include <vector>

#include <gtest/gtest.h>

using namespace korb;

// All 256 byte values go in one string, zero included, so one UTF-8 round trip covers the whole
// code page; each byte is then also checked alone.
TEST(Win1252, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(utf8ToCp1252(utf8), all);
    for (int b = 0; b < 256; ++b) {
        bool mapped = false;
        // mapped starts false, so passing shows the conversion sets it for every byte, the
        // unassigned ones such as 0x81 included.
        EXPECT_EQ(unicodeToCp1252(cp1252ToUnicode(uint8_t(b)), &mapped), b) << b;
        EXPECT_TRUE(mapped) << b;
    }
}

TEST(Win1252, CodePageTable) {
    // The 0x80..0x9F block is where Windows-1252 differs from Latin-1.
    struct Case {
        uint8_t byte;
        char32_t cp;
    };
    // Bytes 0x81 and 0x9D keep their own number as code point, as do plain ASCII and 0xA0 and
    // above.
    const Case cases[] = {{0x80, 0x20AC}, {0x82, 0x201A}, {0x85, 0x2026}, {0x8A, 0x0160},
                          {0x8C, 0x0152}, {0x91, 0x2018}, {0x96, 0x2013}, {0x99, 0x2122},
                          {0x9F, 0x0178}, {0x81, 0x0081}, {0x9D, 0x009D}, {0xA0, 0x00A0},
                          {0xB0, 0x00B0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x41, 0x0041}};
    for (const auto& c : cases) EXPECT_EQ(cp1252ToUnicode(c.byte), c.cp) << int(c.byte);
    EXPECT_EQ(cp1252ToUtf8("\x80 \xB0" "C \xE9"), "\xE2\x82\xAC \xC2\xB0" "C \xC3\xA9");
}

TEST(Win1252, Utf8ToCp1252MarksWhatItCannotMap) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string cp1252;
    };
    const Case cases[] = {
        {"ascii", "Temp 1", "Temp 1"},
        {"euro and degree", "\xE2\x82\xAC\xC2\xB0", "\x80\xB0"},
        {"no code: Greek alpha", "\xCE\xB1", "?"},
        {"no code: emoji", "\xF0\x9F\x98\x80x", "?x"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"truncated sequence at the end", "a\xE2\x82", "a?"},
        {"truncated sequence before ascii", "\xE2\x82z", "?z"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "?"},
        {"surrogate", "\xED\xA0\x80", "?"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
        {"invalid lead byte", "\xFF", "?"},
        {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.name;
        // The counting forms give the same text and name every '?' put in (no case holds one).
        std::vector<size_t> lost, at;
        // The places a loss is expected: "a?z" gives {1}, and the count form must then report 1.
        for (size_t i = 0; i < c.cp1252.size(); ++i)
            if (c.cp1252[i] == '?') lost.push_back(i);
        size_t count = 0;
        EXPECT_EQ(utf8ToCp1252(c.utf8, at), c.cp1252) << c.name;
        EXPECT_EQ(utf8ToCp1252(c.utf8, count), c.cp1252) << c.name;
        EXPECT_EQ(at, lost) << c.name;
        EXPECT_EQ(count, lost.size()) << c.name;
    }
    // A question mark of the text itself is no loss.
    std::vector<size_t> at;
    // Index 1 is the text's own '?', index 2 replaces the unmapped character, so only 2 is listed.
    EXPECT_EQ(utf8ToCp1252("a?\xCE\xB1", at), "a??");
    EXPECT_EQ(at, std::vector<size_t>{2});
    bool mapped = true;
    EXPECT_EQ(unicodeToCp1252(0x3B1, &mapped), '?');
    EXPECT_FALSE(mapped);
}
