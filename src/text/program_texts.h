#pragma once

// The program's texts with characters beyond printable ASCII, each defined once,
// here, and shown by its name (texts::HIDE_MENU). The font atlas always holds
// printable ASCII and gets a glyph for every code point of the texts below, so:
// - a text in plain ASCII is written where it is shown and needs no entry;
// - a text with any other character (Japanese, a symbol, "…") gets a line in the
//   list of its part of the program, and its place of use names it.
// Texts with parts filled in at run time are listed as their fixed parts. The
// glyph test (GlyphCoverage in tests/main/clock_app_test.cpp) draws every page
// and window and fails on any character the atlas lacks.

#include <string_view>

// TEXT(NAME, "text"), one a line.
#define KESTRAVE_PROGRAM_TEXTS(TEXT)                                         \
  /* Menu bar and pages. */                                                  \
  TEXT(HIDE_MENU, "\u2630 Hide")                                             \
  TEXT(COMPARISON_FAILED, "Veltrane 初期化失敗")                             \
  TEXT(SIZE_DOWN, "\u2212")                                                  \
  TEXT(ELLIPSIS, "\u2026")                                                   \
  /* The comparison's verdict: "−0.100 … +0.100 ms", "12.345 ms behind ± */  \
  /* 0.250 ms — 4 of 5 servers agree", leap indicator "−1 s". */             \
  TEXT(MINUS_SIGN, "\u2212")                                                 \
  TEXT(PLUS_MINUS, " \u00B1 ")                                               \
  TEXT(EM_DASH, " \u2014 ")                                                  \
  /* The clock page's offset and drift: "… ± 0.6 ms · its clock runs …". */   \
  TEXT(MIDDLE_DOT, " \u00B7 ")                                               \
  /* A statistic without a value yet. */                                     \
  TEXT(NO_FIGURE, "\u2013")                                                  \
  /* Between a run's start and end: "09:46:21 – 09:49:21". */                \
  TEXT(TIME_RANGE_DASH, " \u2013 ")                                         \
  /* What ImGui draws for a character without a glyph, and utf8_lossy for */ \
  /* bytes that are not UTF-8. */                                            \
  TEXT(REPLACEMENT_MARK, "\uFFFD")                                           \
  /* Error texts that can reach the screen. */                               \
  TEXT(NO_SETTINGS_FILE, "settings.txt が見つかりません")                    \
  TEXT(SETTINGS_FILE_EMPTY, "設定ファイルが空です")                          \
  TEXT(CANNOT_CREATE, " を作成できません")                                   \
  TEXT(CANNOT_OPEN, " を開けません")                                         \
  TEXT(NO_CURRENT_DIRECTORY, "カレントディレクトリ取得失敗")                 \
  TEXT(DNS_RESOLUTION_FAILED, "DNS解決に失敗: ")                             \
  TEXT(NO_ADDRESS_RESOLVED, "アドレス解決なし: ")                            \
  TEXT(NAME_RESOLUTION_FAILED, "名前解決失敗")                               \
  TEXT(ALL_ADDRESSES_FAILED, "全アドレスで失敗")                            \
  /* A card's hover: the root distance the verdict rests on. */             \
  TEXT(ROOT_DISTANCE_LAMBDA, "Root distance \u03BB: ")

namespace kestrave::texts {

#define KESTRAVE_DEFINE_TEXT(name, text) inline constexpr char name[] = text;
KESTRAVE_PROGRAM_TEXTS(KESTRAVE_DEFINE_TEXT)
#undef KESTRAVE_DEFINE_TEXT

// Every text above, for the font atlas.
#define KESTRAVE_LIST_TEXT(name, text) std::string_view(name),
inline constexpr std::string_view ALL[] = {KESTRAVE_PROGRAM_TEXTS(KESTRAVE_LIST_TEXT)};
#undef KESTRAVE_LIST_TEXT

}  // namespace kestrave::texts
