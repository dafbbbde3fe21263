#include "main/about_window.h"

#include <imgui.h>

#include <algorithm>

namespace kestrave {
namespace {

constexpr float kInset = 16;
constexpr float kFirstWidth = 340, kFirstHeight = 420;
constexpr float kMinWidth = 96, kMinHeight = 32;

constexpr const char* kTerms[] = {
    "Terms of use",
    "Free to use, at home and at work.",
    "Copies may be passed on, unchanged.",
    "Provided as is, without any warranty.",
    "The maker is not liable for any damage.",
};

constexpr const char* kContact[] = {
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
  const ImVec2 corner(layout.free_max().x - kInset * scale,
                      std::max(layout.free_min().y, keep_below) + kInset * scale);
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1, 0));
  ImGui::SetNextWindowSize(ImVec2(kFirstWidth * scale, kFirstHeight * scale),
                           ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kMinWidth * scale, kMinHeight * scale),
                                      ImVec2(FLT_MAX, FLT_MAX));
  const bool open_now = ImGui::Begin("About / License", &show_about,
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  if (open_now) {
    ImGui::TextUnformatted("Kestrave");
    ImGui::Dummy(ImVec2(0, 4 * scale));
    ImGui::Separator();
    for (const char* line : kTerms) ImGui::TextUnformatted(line);
    ImGui::Separator();
    ImGui::TextUnformatted("See LICENSE.txt for the full terms.");
    ImGui::Separator();
    for (const char* line : kContact) ImGui::TextUnformatted(line);
    ImGui::TextUnformatted("- Web:");
    ImGui::SameLine();
    ui::hyperlink(MAKER_DOMAIN, MAKER_PAGE, open);
  }
  ImGui::End();
}

}  // namespace kestrave
