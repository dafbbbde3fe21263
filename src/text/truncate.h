#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrave {

// `text` cut to at most `n` characters (Unicode scalar values; an ill-formed
// part counts as one), the last one "…" when cut.
std::string truncate_with_ellipsis(std::string_view text, std::size_t n);

}  // namespace kestrave
