#pragma once

#include <string>
#include <string_view>

namespace kestrave {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no truncated sequences.
bool is_valid_utf8(std::string_view bytes);

// Strips characters with the Unicode White_Space property from both ends
// (U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000). Bytes that do not decode are not space.
std::string_view trim_white_space(std::string_view text);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Replaces every ill-formed part with U+FFFD, one per maximal ill-formed
// subsequence (the Unicode practice), so a path can be shown in a message.
std::string utf8_lossy(std::string_view bytes);
// The same for UTF-16: an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

}  // namespace kestrave
