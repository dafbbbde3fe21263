// Every text and control outline the program draws, against what it is drawn on,
// in every palette: WCAG 2 contrast ratios of at least 4.5:1 for text and 3:1 for
// outlines and other graphics.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compare_page/comparison_page.h"
#include "compare_page/page_colours.h"
#include "compare_page/server_card.h"
#include "main/menu_bar.h"
#include "milli_clock/clock_panel_logic.h"
#include "ui/display_flags.h"
#include "ui/gui_scale.h"
#include "ui/theme.h"

namespace kestrave {
namespace {

struct Rgb {
  double r, g, b;  // 0 … 1, sRGB
};

Rgb rgb(ImU32 c) {
  return {((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0, ((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0,
          ((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0};
}
Rgb rgb(const ImVec4& c) {
  return {c.x, c.y, c.z};
}
Rgb rgb(const Rgba8& c) {
  return {c.r / 255.0, c.g / 255.0, c.b / 255.0};
}
double alpha(ImU32 c) {
  return ((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0;
}

// A translucent colour as it shows over `below` (straight alpha, as ImGui blends).
Rgb over(Rgb top, double a, Rgb below) {
  return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a),
          top.b * a + below.b * (1 - a)};
}
Rgb over(const ImVec4& top, Rgb below) {
  return over(rgb(top), top.w, below);
}
Rgb over(ImU32 top, Rgb below) {
  return over(rgb(top), alpha(top), below);
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(Rgb c) {
  const auto lin = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double TEXT_CONTRAST = 4.5;
constexpr double GRAPHIC_CONTRAST = 3.0;

struct Pair {
  std::string what;
  Rgb fore, back;
  double minimum;
};

struct Palette {
  const char* name;
  DisplayFlags flags;
};

std::vector<Pair> pairs_of(const DisplayFlags& flags) {
  ImGuiStyle style = ui::scaled_style(ImGuiStyle(), 1.0f);
  apply_theme(style, flags.menu_white, flags.inverted);
  const ImVec4* c = style.Colors;
  const bool light = uses_light_colours(flags.menu_white, flags.inverted);
  // Windows and pop-ups are opaque, so they show their own colour over anything.
  const Rgb window = over(c[ImGuiCol_WindowBg], rgb(IM_COL32_BLACK));
  const Rgb popup = over(c[ImGuiCol_PopupBg], rgb(IM_COL32_BLACK));
  const Rgb text = rgb(c[ImGuiCol_Text]);
  // The comparison page follows the style: its charts and table in the dark
  // theme on the dark page, in the window's style on the light one.
  ImGuiStyle dark_style;
  ImGui::StyleColorsDark(&dark_style);
  const ImVec4* chart_colours = light ? c : dark_style.Colors;
  const auto on_page = [&](ImU32 dark) { return rgb(page_colour(dark, light)); };
  const Rgb page = on_page(COMPARE_PAGE_FILL);
  const Rgb card = on_page(COMPARE_CARD_FILL);
  const Rgb chart_window = over(chart_colours[ImGuiCol_WindowBg], page);
  const Rgb chart_text = rgb(chart_colours[ImGuiCol_Text]);

  std::vector<Pair> out = {
      {"labels on panels and windows", text, window, TEXT_CONTRAST},
      {"labels in pop-ups", text, popup, TEXT_CONTRAST},
      {"text in fields and closed combo boxes", text, over(c[ImGuiCol_FrameBg], window),
       TEXT_CONTRAST},
      {"button captions", text, over(c[ImGuiCol_Button], window), TEXT_CONTRAST},
      {"outline of checkboxes, radio buttons and fields", over(c[ImGuiCol_Border], window), window,
       GRAPHIC_CONTRAST},
      {"outline of combo entries in pop-ups", over(c[ImGuiCol_Border], popup), popup,
       GRAPHIC_CONTRAST},
      {"tick of a checkbox", rgb(c[ImGuiCol_CheckMark]), over(c[ImGuiCol_FrameBg], window),
       GRAPHIC_CONTRAST},
      {"status OK", rgb(status_colour(StatusLine::Kind::Success, light)), window, TEXT_CONTRAST},
      {"status error", rgb(status_colour(StatusLine::Kind::Error, light)), window, TEXT_CONTRAST},
      {"system clock on the comparison bar", rgb(system_clock_colour(light)), window,
       TEXT_CONTRAST},
      {"consensus line", on_page(COMPARE_BRIGHT), page, TEXT_CONTRAST},
      {"card title, server time, stratum", on_page(COMPARE_BRIGHT), card, TEXT_CONTRAST},
      {"card offset and delay", on_page(COMPARE_ACCENT), card, TEXT_CONTRAST},
      {"LOST", on_page(COMPARE_LOST), card, TEXT_CONTRAST},
      {"NO DATA and the run's median", on_page(COMPARE_NO_DATA), card, TEXT_CONTRAST},
      {"snapshot box", on_page(COMPARE_BRIGHT), on_page(COMPARE_SNAPSHOT_FILL), TEXT_CONTRAST},
      {"chart legend and axes", chart_text, chart_window, TEXT_CONTRAST},
  };
  // Each verdict's word on a card and in the Stats table, and the frame of a card
  // that needs a look.
  for (const VerdictState state :
       {VerdictState::Trusted, VerdictState::Undecided, VerdictState::Falseticker,
        VerdictState::TooFar, VerdictState::Unsynchronised, VerdictState::Lost,
        VerdictState::Waiting}) {
    const Rgb word = on_page(verdict_colour(state));
    const std::string name(verdict_word(state));
    out.push_back({"verdict " + name + " on a card", word, card, TEXT_CONTRAST});
    out.push_back({"verdict " + name + " in the table", word, chart_window, TEXT_CONTRAST});
    out.push_back({"frame of a card " + name, word, page, GRAPHIC_CONTRAST});
  }
  // The "☰" button floats over the clock: whatever colour is under its frame.
  const DigitalPalette& digital = digital_palette(flags);
  const DialPalette& dial = dial_palette(flags);
  for (const Rgb under : {rgb(digital.background), rgb(dial.face), window}) {
    out.push_back({"menu button glyph", rgb(SHOW_MENU_GLYPH_COLOUR),
                   over(SHOW_MENU_FRAME_FILL, under), TEXT_CONTRAST});
  }
  const Rgb digits_back = rgb(digital.background);
  out.push_back({"readout digits", rgb(digital.text), digits_back, TEXT_CONTRAST});
  out.push_back({"readout separators", rgb(digital.accent), digits_back, TEXT_CONTRAST});
  out.push_back({"readout milliseconds", rgb(digital.secondary), digits_back, TEXT_CONTRAST});
  const Rgb face = rgb(dial.face);
  out.push_back({"numerals of this half-day", rgb(dial.numerals_current), face, TEXT_CONTRAST});
  out.push_back({"numerals of the other half-day", rgb(dial.numerals_other), face, TEXT_CONTRAST});
  out.push_back({"rim", rgb(dial.rim), face, GRAPHIC_CONTRAST});
  out.push_back({"major ticks", rgb(dial.major_tick), face, GRAPHIC_CONTRAST});
  out.push_back({"minor ticks", rgb(dial.minor_tick), face, GRAPHIC_CONTRAST});
  out.push_back({"hour hand", rgb(dial.hour_hand), face, GRAPHIC_CONTRAST});
  out.push_back({"second hand", rgb(dial.second_hand), face, GRAPHIC_CONTRAST});
  return out;
}

TEST(Contrast, EveryTextAndOutlineStandsOutInEveryPalette) {
  // Dark: every base colour black; light: every base colour White; inverted: the
  // dark set with colours inverted; and the set the program starts with.
  const Palette palettes[] = {
      {"dark", {true, false, false, false, false}},
      {"light", {true, true, true, true, false}},
      {"inverted", {true, false, false, false, true}},
      {"start", {true, false, true, false, false}},
  };
  for (const Palette& p : palettes) {
    for (const Pair& pair : pairs_of(p.flags)) {
      EXPECT_GE(contrast(pair.fore, pair.back), pair.minimum) << p.name << ": " << pair.what;
    }
  }
}

TEST(Contrast, RatioFollowsTheWcagFormula) {
  // Black on white is 21:1, a colour on itself 1:1; #767676 on white is the
  // well-known 4.54:1.
  EXPECT_NEAR(contrast(rgb(IM_COL32_BLACK), rgb(IM_COL32_WHITE)), 21.0, 1e-9);
  EXPECT_NEAR(contrast(rgb(IM_COL32(90, 90, 90, 255)), rgb(IM_COL32(90, 90, 90, 255))), 1.0, 1e-12);
  EXPECT_NEAR(contrast(rgb(IM_COL32(0x76, 0x76, 0x76, 255)), rgb(IM_COL32_WHITE)), 4.54, 0.005);
}

}  // namespace
}  // namespace kestrave
