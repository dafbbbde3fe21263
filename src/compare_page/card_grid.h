#pragma once

#include <span>

namespace kestrave {

// Where the server cards go: rows of as many cards as the page's width holds,
// wrapping, so that every server's verdict is in view without scrolling
// sideways. Cards take a compact form of two lines where the full ones would
// leave the rest of the page too little of its height.

// Sizes in points.
inline constexpr float CARD_MIN_WIDTH = 280.0f;
inline constexpr float CARD_SPACING = 5.0f;  // between cards, across and down
inline constexpr float CARD_PADDING = 6.0f;  // inside a card's frame
// A compact card's lines: the title; the verdict with the offset and delay.
inline constexpr int COMPACT_CARD_LINES = 2;

struct CardColumns {
  int count = 1;
  float width = 0;  // of each card, frame included
};
// As many cards of at least `min_width` as fit `width` with `gap` between them,
// at least one, sharing the row's width equally.
CardColumns card_columns(float width, float min_width, float gap);

// How high cards of `lines` lines each are, in order, `columns` to a row: each
// row as high as its card of most lines (`line_height` each, `padding` above and
// below), `gap` between rows.
float cards_height(std::span<const int> lines, int columns, float line_height, float padding,
                   float gap);

}  // namespace kestrave
