#include "compare_page/page_colours.h"

#include <array>
#include <utility>

#include "compare_page/comparison_page.h"
#include "compare_page/server_card.h"

namespace kestrave {
namespace {

// Each colour of the dark page and its counterpart on the light page.
constexpr std::array<std::pair<ImU32, ImU32>, 14> LIGHT_COUNTERPARTS = {{
    {COMPARE_PAGE_FILL, IM_COL32(244, 246, 249, 255)},
    {COMPARE_CARD_FILL, IM_COL32(228, 232, 238, 255)},
    {COMPARE_CARD_BORDER, IM_COL32(196, 202, 212, 255)},
    {COMPARE_SNAPSHOT_FILL, IM_COL32(232, 235, 240, 255)},
    {COMPARE_SNAPSHOT_BORDER, IM_COL32(150, 158, 170, 255)},
    {COMPARE_BRIGHT, IM_COL32(17, 17, 17, 255)},
    {COMPARE_ACCENT, COMPARE_ACCENT_ON_LIGHT},
    {COMPARE_NO_DATA, IM_COL32(90, 90, 90, 255)},
    {COMPARE_LOST, IM_COL32(190, 0, 0, 255)},
    {COMPARE_TRUSTED, IM_COL32(0, 110, 45, 255)},
    {COMPARE_UNDECIDED, IM_COL32(100, 60, 180, 255)},
    {COMPARE_FALSETICKER, IM_COL32(160, 70, 0, 255)},
    {COMPARE_TOO_FAR, IM_COL32(120, 90, 0, 255)},
    {COMPARE_UNSYNCHRONISED, IM_COL32(165, 20, 115, 255)},
}};

}  // namespace

ImU32 page_colour(ImU32 dark, bool light) {
  if (!light) return dark;
  for (const auto& [on_dark, on_light] : LIGHT_COUNTERPARTS) {
    if (on_dark == dark) return on_light;
  }
  return dark;
}

}  // namespace kestrave
