#pragma once

// A row of controls that goes on to the next line instead of running off the
// window's right edge.

#include <string_view>

namespace kestrave::ui {

// Whether an item `width` wide, `spacing` after a line whose items end at
// `line_end`, belongs at the start of the next line: when it would cross
// `right`. The first item of a line (`line_end` at `line_start`) never moves on,
// even when it is wider than the whole line.
bool starts_next_line(float line_start, float line_end, float spacing, float width, float right);

// Places the items (or groups of items that belong together) of a row in the
// current window: each `place` before an item puts it on the current line when
// it fits, else at the start of the next one.
class FlowRow {
 public:
  // The row starts at the cursor and ends `right_inset` pixels short of the
  // window's content edge.
  explicit FlowRow(float right_inset = 0.0f);

  // Before an item `width` pixels wide, `spacing` after the one before (the
  // style's item spacing when negative). With `separated`, a vertical line
  // divides it from the item before when both are on one line (its room is
  // counted in). Returns whether it starts a new line.
  bool place(float width, float spacing = -1.0f, bool separated = false);

 private:
  float line_start_;
  float right_;
  bool first_ = true;
};

// Widths of the usual items in the current font and style, for `place`.
float text_width(std::string_view text);
float button_width(std::string_view text);

}  // namespace kestrave::ui
