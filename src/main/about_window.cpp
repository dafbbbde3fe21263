#include "main/about_window.h"

#include <imgui.h>

#include <algorithm>

#include "main/version.h"

namespace kestrave {
namespace {

constexpr float INSET = 16;
constexpr float FIRST_WIDTH = 340, FIRST_HEIGHT = 420;
constexpr float MIN_WIDTH = 96, MIN_HEIGHT = 32;

constexpr const char* TERMS[] = {
    "Terms of use",
    "Free to use, at home and at work.",
    "Copies may be passed on, unchanged.",
    "Provided as is, without any warranty.",
    "The maker is not liable for any damage.",
};

constexpr const char* CONTACT[] = {
    "Contact",
    "Maker: Kestrave project",
    "E-mail: contact@kestrave.example",
};

}  // namespace

void show_about_window(bool& show_about, const ui::PanelLayout& layout, float scale,
                       float keep_below) {
  show_about_window(show_about, layout, scale, ui::open_url, keep_below);
}

void show_about_window(bool& show_about, const ui::PanelLayout& layout, float scale,
                       const ui::UrlOpener& open, float keep_below) {
  if (!show_about) return;
  const ImVec2 corner(layout.free_max().x - INSET * scale,
                      std::max(layout.free_min().y, keep_below) + INSET * scale);
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowSize(ImVec2(FIRST_WIDTH * scale, FIRST_HEIGHT * scale),
                           ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(MIN_WIDTH * scale, MIN_HEIGHT * scale),
                                      ImVec2(FLT_MAX, FLT_MAX));
  const bool open_now = ImGui::Begin("About / License", &show_about,
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  if (open_now) {
    ImGui::TextUnformatted("Kestrave");
    ImGui::SameLine();
    ImGui::TextDisabled("version %s", VERSION);
    ImGui::Dummy(ImVec2(0, 4 * scale));
    ImGui::Separator();
    for (const char* line : TERMS) ImGui::TextUnformatted(line);
    ImGui::Separator();
    ImGui::TextUnformatted("See LICENSE.txt for the full terms.");
    ImGui::Separator();
    for (const char* line : CONTACT) ImGui::TextUnformatted(line);
    ImGui::TextUnformatted("Web:");
    ImGui::SameLine();
    ui::hyperlink(MAKER_DOMAIN, MAKER_PAGE, open);
  }
  ImGui::End();
}

}  // namespace kestrave
