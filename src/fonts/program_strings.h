#pragma once

#include <span>
#include <string_view>

namespace kestrave {

// Every text the program can show, as UTF-8. The font atlas gets a glyph for each
// code point in here (plus printable ASCII), so a page that shows a new text adds it
// to the list in program_strings.cpp. Texts with parts filled in at run time are
// listed without those parts.
std::span<const std::string_view> program_strings();

}  // namespace kestrave
