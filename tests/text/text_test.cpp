#include <gtest/gtest.h>

#include <string>

#include "text/ascii_case.h"
#include "text/truncate.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace kestrave {
namespace {

// Every White_Space character, and characters that look like space but are not.
TEST(TrimWhiteSpace, UnicodeWhiteSpaceSetAtBothEnds) {
  const char* spaces[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085",
                          "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                          "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                          "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char* s : spaces) {
    SCOPED_TRACE(s);
    const std::string padded = std::string(s) + s + "a" + s + "b" + s + s;
    EXPECT_EQ(trim_white_space(padded), std::string("a") + s + "b");
    EXPECT_EQ(trim_white_space(std::string(s) + s), "");
  }
  const char* not_spaces[] = {"\u200B", "\uFEFF", "\u180E", "\u2060", "\x1C", "\x7F"};
  for (const char* s : not_spaces) {
    SCOPED_TRACE(s);
    const std::string padded = std::string(s) + "a" + s;
    EXPECT_EQ(trim_white_space(padded), padded);
  }
}

TEST(TrimWhiteSpace, BrokenBytesAreNotSpace) {
  // A lone continuation byte or a cut NEL at either end is kept.
  EXPECT_EQ(trim_white_space(" \x85 a \xC2 "), "\x85 a \xC2");
  EXPECT_EQ(trim_white_space("\x80\x80\x80\x80 "), "\x80\x80\x80\x80");
  EXPECT_EQ(trim_white_space("a\xE3\x80\x80\x80"), "a\xE3\x80\x80\x80");
}

TEST(IsValidUtf8, WellFormedOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {std::string("\0", 1), true},
      {"\xC2\x80\xDF\xBF", true},                  // U+0080, U+07FF
      {"\xE0\xA0\x80\xEF\xBF\xBF", true},          // U+0800, U+FFFF
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},  // U+10000, U+10FFFF
      {"\xEF\xBB\xBF", true},                      // byte-order mark
      {"\x80", false},                             // lone continuation
      {"\xC0\x80", false},                         // overlong NUL
      {"\xC1\xBF", false},                         // overlong
      {"\xE0\x9F\xBF", false},                     // overlong three bytes
      {"\xF0\x8F\xBF\xBF", false},                 // overlong four bytes
      {"\xED\xA0\x80", false},                     // surrogate D800
      {"\xED\xBF\xBF", false},                     // surrogate DFFF
      {"\xF4\x90\x80\x80", false},                 // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"a\xE3\x81", false},  // cut at the end
      {"\xE3\x81"
       "a",
       false},  // cut in the middle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

// Long ASCII runs are checked in whole words: a bad byte must be found in any
// position of a word, and a character may straddle two words.
TEST(IsValidUtf8, EveryPositionInLongText) {
  for (std::size_t pos = 0; pos < 24; ++pos) {
    std::string text(24, 'a');
    text[pos] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(text)) << pos;
    text.replace(pos, 1, "\xE6\x99\x82");
    EXPECT_TRUE(is_valid_utf8(text)) << pos;
    text.erase(pos + 2, 1);  // cut the character short
    EXPECT_FALSE(is_valid_utf8(text)) << pos;
  }
}

TEST(Utf8Lossy, OneReplacementPerMaximalBrokenPart) {
  EXPECT_EQ(utf8_lossy("caf\xE9"), "caf\uFFFD");
  EXPECT_EQ(utf8_lossy("\xE3\x81"
                       "a"),
            "\uFFFD"
            "a");                                               // cut sequence: one U+FFFD
  EXPECT_EQ(utf8_lossy("\xC0\x80"), "\uFFFD\uFFFD");            // C0 can never start one
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate, as Unicode advises
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x95"), "\uFFFD");
  EXPECT_EQ(utf8_lossy("ok \xE6\x99\x82"), "ok \xE6\x99\x82");
}

TEST(Utf16ToUtf8Lossy, PairsDecodeAndLoneSurrogatesAreReplaced) {
  EXPECT_EQ(utf16_to_utf8_lossy(u"C:\\\u6642\u8A08"), "C:\\\u6642\u8A08");
  EXPECT_EQ(utf16_to_utf8_lossy(u"\U0001F550"), "\U0001F550");
  const char16_t lone[] = {u'a', 0xD83D, u'b', 0xDD50, 0};
  EXPECT_EQ(utf16_to_utf8_lossy(lone),
            "a\uFFFD"
            "b\uFFFD");
  const char16_t at_end[] = {u'a', 0xD83D, 0};
  EXPECT_EQ(utf16_to_utf8_lossy(at_end), "a\uFFFD");
}

TEST(EqualsIgnoringAsciiCase, AsciiLettersOnly) {
  EXPECT_TRUE(equals_ignoring_ascii_case("PerFormance", "performance"));
  EXPECT_FALSE(equals_ignoring_ascii_case("max", "maxi"));
  EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));                // not letters: no case
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));  // Ä, ä
}

TEST(DecodeUtf8, WellFormedAndMalformedInput) {
  struct Case {
    std::string_view in;
    std::u32string out;
  };
  const Case cases[] = {
      {"", U""},
      {"Az 9", U"Az 9"},
      {"\xE2\x98\xB0 Hide", U"\u2630 Hide"},          // ☰, three bytes
      {"\xE2\x88\x92\xE2\x80\xA6", U"\u2212\u2026"},  // −…
      {"\xE5\x88\x9D\xE6\x9C\x9F", U"\u521D\u671F"},  // 初期
      {"\xF0\x9F\x98\x80", U"\U0001F600"},            // four bytes
      // Malformed: a lone continuation byte, a truncated sequence, an overlong
      // encoding, an encoded surrogate; one U+FFFD per maximal ill-formed part,
      // as utf8_lossy writes them.
      {"a\x80"
       "b",
       U"a\uFFFDb"},
      {"\xE2\x98", U"\uFFFD"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.in), c.out) << c.in;
}

TEST(TruncateWithEllipsis, CountsScalarValues) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string expected;
  };
  const Case cases[] = {
      {"12345678901234", 14, "12345678901234"},        // exactly 14: in full
      {"123456789012345", 14, "1234567890123\u2026"},  // 15: 13 and the ellipsis
      {"日本標準時サーバー一号機テスト用", 14, "日本標準時サーバー一号機テ\u2026"},
      {"ab", 0, ""},
      {"", 3, ""},
      {"abc", 1, "\u2026"},
      {"a\xE3\x81z", 2, "a\u2026"},  // a cut sequence counts as one character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(truncate_with_ellipsis(c.text, c.n), c.expected);
  }
}

}  // namespace
}  // namespace kestrave
