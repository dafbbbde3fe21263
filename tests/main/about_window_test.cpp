// The About window as a person sees and uses it, in headless frames.

#include "main/about_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "support/gui_driver.h"
#include "support/imgui_harness.h"

namespace kestrave {
namespace {

using harness::ImGuiHarness;
using harness::TextRun;

class AboutWindowTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    harness_ = testing::make_harness({.scale = scale()});
    ASSERT_NE(harness_, nullptr);
    // A menu strip of 30 points, then the window in the area below it.
    about_ = std::make_unique<testing::GuiDriver>(*harness_, [this] {
      const ui::PanelLayout layout({0, 30 * scale()}, {1200, 800});
      show_about_window(show_, layout, scale(), [&](const std::string& url) -> Status {
        opened_.push_back(url);
        return {};
      });
    });
  }
  float scale() const { return GetParam(); }
  ImGuiWindow* window() const { return ImGui::FindWindowByName("About / License"); }

  std::unique_ptr<ImGuiHarness> harness_;
  std::unique_ptr<testing::GuiDriver> about_;
  bool show_ = true;
  std::vector<std::string> opened_;
};

TEST_P(AboutWindowTest, ShowsNameTermsAndContactAnchoredBelowTheMenu) {
  testing::GuiDriver& about = *about_;
  about.draw();
  about.draw();
  const char* lines[] = {"About / License",
                         "Kestrave",
                         "version 0.1.0",
                         "Terms of use",
                         "Free to use, at home and at work.",
                         "Copies may be passed on, unchanged.",
                         "Provided as is, without any warranty.",
                         "The maker is not liable for any damage.",
                         "See LICENSE.txt for the full terms.",
                         "Contact",
                         "Maker: Kestrave project",
                         "E-mail: contact@kestrave.example",
                         "Web:",
                         "kestrave.example"};
  float last_y = -1;
  for (const char* line : lines) {
    const TextRun* r = about.find(line);
    ASSERT_NE(r, nullptr) << line;
    // Top to bottom; the link shares the row of "Web:".
    if (std::string_view(line) == "kestrave.example" || std::string_view(line) == "version 0.1.0") {
      EXPECT_EQ(r->min.y, last_y);
    } else {
      EXPECT_GT(r->min.y, last_y) << line;
    }
    last_y = r->min.y;
    EXPECT_LE(r->max.x, window()->Pos.x + window()->Size.x) << line << " fits";
  }
  EXPECT_NE(about.find("kestrave.example")->colour, about.find("Web:")->colour);

  // Top-right corner 16 points inside the free area's, at its first size.
  const ImGuiWindow* w = window();
  EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1200 - 16 * scale());
  EXPECT_FLOAT_EQ(w->Pos.y, 30 * scale() + 16 * scale());
  EXPECT_FLOAT_EQ(w->Size.x, 340 * scale());
  EXPECT_FLOAT_EQ(w->Size.y, 420 * scale());
}

TEST_P(AboutWindowTest, DraggingTheTitleBarLeavesItAtItsCorner) {
  about_->draw();
  const ImVec2 pos = window()->Pos;
  const ImVec2 title(pos.x + 60 * scale(), pos.y + 8 * scale());
  about_->click_at(title, ImVec2(title.x - 300, title.y + 200));
  EXPECT_EQ(window()->Pos.x, pos.x);
  EXPECT_EQ(window()->Pos.y, pos.y);
  EXPECT_TRUE(show_);
}

TEST_P(AboutWindowTest, CloseButtonClearsTheFlagAndTheWindowGoes) {
  testing::GuiDriver& about = *about_;
  about.draw();
  const ImGuiWindow* w = window();
  const ImRect bar = w->TitleBarRect();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float size = ImGui::GetFontSize();
  about.click_at(ImVec2(bar.Max.x - style.FramePadding.x - size / 2, bar.GetCenter().y));
  EXPECT_FALSE(show_);
  about.draw();
  EXPECT_EQ(about.find("Kestrave"), nullptr);
  // Opened again: the same contents at the same corner.
  show_ = true;
  about.draw();
  EXPECT_NE(about.find("Kestrave"), nullptr);
  EXPECT_FLOAT_EQ(window()->Pos.x + window()->Size.x, 1200 - 16 * scale());
  EXPECT_TRUE(opened_.empty());
}

TEST_P(AboutWindowTest, LinkUnderlinesOnHoverAndOpensThePageOnce) {
  testing::GuiDriver& about = *about_;
  about.draw();
  about.draw();
  const TextRun* link = about.find("kestrave.example");
  ASSERT_NE(link, nullptr);
  const ImU32 colour = link->colour;
  const ImVec2 at = link->centre();
  EXPECT_TRUE(harness::shapes_with_colour(about.shapes, colour).empty());  // no underline yet

  about.mouse(at);
  about.draw();  // the hover text sizes itself in its first frame
  about.draw();
  EXPECT_EQ(harness::shapes_with_colour(about.shapes, colour).size(), 1u);
  EXPECT_NE(about.find("https://kestrave.example/"), nullptr);  // hover text
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

  about.click_at(at);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://kestrave.example/"});
  EXPECT_TRUE(show_);
}

INSTANTIATE_TEST_SUITE_P(Scales, AboutWindowTest, ::testing::Values(1.0f, 1.5f));

}  // namespace
}  // namespace kestrave
