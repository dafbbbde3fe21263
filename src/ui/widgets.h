#pragma once

// Small Dear ImGui pieces the pages and windows share.

#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace kestrave::ui {

// `text` as it is (never a format string), in the style's text colour.
void label(std::string_view text);
// `text` in `colour`.
void coloured_label(std::string_view text, ImU32 colour);
// `pixels` of empty room on the current line, between the item before and the next.
void horizontal_space(float pixels);
// A vertical line between two items of a row with `spacing` pixels on each side
// (the style's item spacing when negative).
void vertical_separator(float spacing = -1.0f);
// Shows `text` next to the mouse while the last item is hovered.
void hover_text(const char* text);
bool button_with_hover_text(const char* label, const char* hover);

// A field `width` pixels wide for a whole number, opened for typing by a click
// (its text selected, so typing replaces it); no drag changes it. What is typed
// is a draft: `value` takes it (as `clamp` gives it back) only when the edit ends
// (Enter, or a click elsewhere), and only then, when that changed `value`, does
// it return true.
bool whole_number_field(const char* id, std::uint64_t& value, float width,
                        std::uint64_t (*clamp)(std::uint64_t));

}  // namespace kestrave::ui
