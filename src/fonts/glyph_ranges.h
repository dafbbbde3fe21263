#pragma once

#include <imgui.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrave {

// ImGui glyph ranges (pairs, zero-terminated) holding every code point of `texts`,
// plus printable ASCII when `with_ascii`.
std::vector<ImWchar> glyph_ranges_for(std::span<const std::string_view> texts, bool with_ascii);

}  // namespace kestrave
