/*
 * Runs the UTF-8 helpers over tables of byte strings: replacing invalid bytes, mapping case and
 * trimming white space. The inputs are written as byte escapes, so the results don't depend on the
 * encoding of the source. Only the lossy conversion repairs invalid bytes; the case mappings and
 * the trim hand them on unchanged, and a caller that needs valid UTF-8 has to convert separately.
 */
#include "base/unicode_text.hpp"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

// Holds std::string rather than char pointers so that the case with an embedded nul keeps its full
// length of 3.
struct LossyCase {
    const char* name;
    std::string in;
    std::string out;
};

// Bytes that begin a valid sequence are replaced together, others one by one. E2 82 followed by
// "x" gives one replacement, since E2 82 could still have become a character; E0 80 AF gives
// three, since 80 can't follow E0 and neither 80 nor AF can start a sequence.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
    const LossyCase cases[] = {
        {"ascii", "plain text", "plain text"},
        {"valid multi-byte", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"lone bytes", "a\xFF" "b\xFE", "a" + kFffd + "b" + kFffd},
        {"lone continuation bytes", "\x80\xBF", kFffd + kFffd},
        {"truncated three-byte sequence", "\xE2\x82x", kFffd + "x"},
        {"truncated at the end", "ok\xF1\x80\x80", "ok" + kFffd},
        {"overlong two-byte form", "\xC0\xAF", kFffd + kFffd},
        {"overlong three-byte form", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"bad byte inside a sequence", "\xE2\x28\xA1", kFffd + "(" + kFffd},
        {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.name;
}

// Also serves as the row type of the trim table further down.
struct LowerCase {
    const char* in;
    const char* out;
};

// Capital sigma depends on its neighbours: it becomes the final form CF 82 after a letter when no
// letter follows, looking past case-ignorable characters such as "." and the apostrophe. Mapping
// each code point alone would fail these rows.
TEST(ToLower, FullUnicodeMappingIndependentOfLocale) {
    // A hex escape swallows each hex digit after it, so "\xFF" "b" is split in two literals;
    // joined, the b would become part of the escape.
    const LowerCase cases[] = {
        {"Notes.TXT", "notes.txt"},
        {"\xC3\x84RGER.\xC3\x96", "\xC3\xA4rger.\xC3\xB6"},        // ÄRGER.Ö
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                    // İ becomes i + combining dot
        {"\xE2\x84\xAA", "k"},                                      // Kelvin sign
        {"\xD0\x96\xD0\x98", "\xD0\xB6\xD0\xB8"},                   // Cyrillic ЖИ
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                   // Deseret, four bytes
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
        {"\xCE\xA3", "\xCF\x83"},                                   // lone sigma is not final
        {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},   // sigma inside a word
        {"\xCE\x91\xCE\xA3.", "\xCE\xB1\xCF\x82."},                 // "." is case-ignorable
        {"\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"}, // ignorable, then a letter
        {"A\xFF" "B", "a\xFF" "b"},                                 // invalid bytes pass through
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

struct UpperCase {
    const char* name;
    const char* in;
    const char* out;
};

// The result can be longer than the input: CE 90 is two bytes and becomes three code points in six
// bytes, so the mapping can't work in place or assume equal lengths.
TEST(ToUpper, FullUnicodeMappingIndependentOfLocale) {
    const UpperCase cases[] = {
        {"ascii", "Notes.txt 42", "NOTES.TXT 42"},
        {"latin-1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA9\xC3\xB1",
         "\xC3\x84\xC3\x96\xC3\x9C\xC3\x89\xC3\x91"},          // äöüéñ
        {"leaving latin-1", "\xC3\xBF\xC2\xB5", "\xC5\xB8\xCE\x9C"},  // ÿµ to Ÿ and Greek Μ
        {"sharp s", "Stra\xC3\x9F" "e", "STRASSE"},
        {"n preceded by apostrophe", "\xC5\x89", "\xCA\xBC" "N"},   // ŉ to ʼN
        {"ligatures", "\xEF\xAC\x81\xEF\xAC\x83", "FIFFI"},         // ﬁﬃ
        {"greek three code points", "\xCE\x90",
         "\xCE\x99\xCC\x88\xCC\x81"},                              // ΐ to Ι + diaeresis + acute
        {"greek accents and final sigma", "\xCE\xAC\xCE\xAD\xCE\xAE\xCF\x82",
         "\xCE\x86\xCE\x88\xCE\x89\xCE\xA3"},                      // άέής
        {"greek iota subscript", "\xE1\xBE\xB3", "\xCE\x91\xCE\x99"}, // ᾳ to ΑΙ
        {"title-case digraph", "\xC7\x85", "\xC7\x84"},                // ǅ to Ǆ
        {"cyrillic", "\xD0\xB6\xD0\xB8\xD1\x91", "\xD0\x96\xD0\x98\xD0\x81"},  // жиё
        {"four bytes", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},    // Deseret
        {"emoji unchanged", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"invalid bytes pass through", "a\xFF" "b\x80z\xC0\xAF" "c\xE2\x82",
         "A\xFF" "B\x80Z\xC0\xAF" "C\xE2\x82"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.name;
}

// Trimming goes by code point, not by byte: C2 A0 is removed as a no-break space while A0 alone
// stays. Spaces inside the text are kept, and text of nothing but white space becomes empty.
TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    const LowerCase cases[] = {
        {"  /tmp/x \t", "/tmp/x"},
        {"\xC2\xA0/tmp/x\xE3\x80\x80", "/tmp/x"},  // no-break space, ideographic space
        {"\xE2\x80\x83 a b \xE2\x80\xA8", "a b"},  // em space, line separator
        {" \r\n", ""},
        {"x\xC3\xA4", "x\xC3\xA4"},
        {"\xA0x", "\xA0x"},  // a lone byte 0xA0 is not a space
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvanta
