#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrave {

// U+FFFD, which stands for every ill-formed part of a text.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// One step through UTF-8 bytes: a scalar value, or one maximal ill-formed
// subsequence (the Unicode practice) read as U+FFFD.
struct Utf8Step {
  bool valid;
  char32_t code_point;  // U+FFFD when not valid
  std::size_t length;   // bytes consumed, at least 1
};

// Decodes the sequence starting at `pos` (pos < bytes.size()). Well-formed means
// no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short.
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos);

// The code points of `bytes`, one U+FFFD per ill-formed part.
std::u32string decode_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
// `bytes` with every ill-formed part replaced by U+FFFD, so a path can be shown
// in a message.
std::string utf8_lossy(std::string_view bytes);
// The same for UTF-16: an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

}  // namespace kestrave
