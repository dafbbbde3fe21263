// RetainedFrame on a real OpenGL context (run through
// tests/support/run_with_x11.py with the event loop tests): a frame drawn over
// the last one, redrawing only what changed, is pixel for pixel the frame drawn
// whole, through the changes a window sees (text, a turning hand, an arc whose
// every point moves, windows raised, gone, clipped, a tooltip, a fill's colour,
// the background), and redraws little when little changed.
#define GL_GLEXT_PROTOTYPES
#include "ui/retained_frame.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/opaque_fill.h"

namespace kestrave::ui {
namespace {

// The hidden window, both targets and io.DisplaySize share this size, so one point of the scene is
// one pixel of the pictures compared.
constexpr int WIDTH = 400, HEIGHT = 300;

// What one frame shows; each step of the test changes a little of it.
struct Scene {
  std::string time = "10:08:42.123";
  float hand = 0.3f;     // radians
  float sweep = 2.0f;    // radians of the arc
  float text_x = 12.0f;  // where a label starts, in points
  bool b_shown = true;
  bool a_on_top = false;
  bool tooltip = false;
  bool clipped = false;
  ImU32 fill = IM_COL32(30, 60, 90, 255);
  ImVec4 background{0.1f, 0.1f, 0.12f, 1.0f};
};

// Submits the scene's windows and shapes, so it must run between ImGui::NewFrame and
// ImGui::Render. A spans x 10 to 230 and y 10 to 190, B spans x 150 to 350 and y 90 to 210; they
// overlap, which is what makes raising A or hiding B change pixels.
void draw(const Scene& s) {
  fill_opaque(*ImGui::GetBackgroundDrawList(), {220, 200}, {390, 290}, s.fill);
  ImGui::SetNextWindowPos({10, 10});
  ImGui::SetNextWindowSize({220, 180});
  // Acts on the next Begin, so it has to come before it. Clearing a_on_top later only stops
  // raising A; it does not lower it.
  if (s.a_on_top) ImGui::SetNextWindowFocus();
  ImGui::Begin("A", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted(s.time.c_str());
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // The last argument intersects this rectangle with the window's own clip. The hand starts at y
  // 120, above the clip's top at 125: at 0.35 radians it ends near (176, 141), so only its outer
  // part is drawn.
  if (s.clipped) list.PushClipRect({100, 125}, {200, 200}, true);  // across the hand
  const ImVec2 c(120, 120);
  list.AddLine(c, {c.x + 60 * std::cos(s.hand), c.y + 60 * std::sin(s.hand)},
               IM_COL32(255, 80, 80, 255), 3.0f);
  std::vector<ImVec2> arc;
  // Each angle is a fraction of the sweep, so a new sweep moves all points but the first: from 2.0
  // to 2.05 the last one travels about 2.5 pixels, the middle one half that.
  for (int i = 0; i <= 40; ++i) {
    const float a = s.sweep * static_cast<float>(i) / 40.0f;
    arc.push_back({c.x + 50 * std::cos(a), c.y + 50 * std::sin(a)});
  }
  list.AddPolyline(arc.data(), static_cast<int>(arc.size()), IM_COL32(80, 200, 255, 160), 0, 2.5f);
  list.AddText({s.text_x + 10, 160}, IM_COL32_WHITE, "label");
  if (s.clipped) list.PopClipRect();
  if (s.tooltip) ImGui::SetTooltip("a tooltip over both");
  ImGui::End();
  if (s.b_shown) {
    ImGui::SetNextWindowPos({150, 90});
    ImGui::SetNextWindowSize({200, 120});
    ImGui::Begin("B", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("over A");
    ImGui::Button("A button");
    ImGui::End();
  }
}

// A framebuffer object of the window's size, read back as RGBA bytes.
class Target {
 public:
  // Needs a current OpenGL context, so targets are made in the test body after SetUp; as locals
  // there they are also destroyed before TearDown ends the context.
  Target() {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WIDTH, HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
  }
  bool complete() const { return complete_; }
  void bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
  std::vector<std::uint8_t> pixels() const {
    bind();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
    // Rows follow each other without padding, which lets differing_pixels turn a byte offset into
    // a pixel number by dividing by 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

 private:
  GLuint texture_ = 0, framebuffer_ = 0;
  bool complete_ = false;
};

// Counts every differing pixel but reports only the first three, so that a wholly wrong frame does
// not flood the log. The loop runs over a's size, so b must be at least as long.
int differing_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                     const std::string& what) {
  int differing = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    // Alpha is not shown; a window's buffer may have none.
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
      if (++differing <= 3) {
        const auto p = static_cast<int>(i / 4);
        // glReadPixels gives the bottom row first, while the scene counts y from the top. Pixel
        // 1205 is column 5 of row 3 from the bottom, reported as 5,296.
        ADD_FAILURE() << what << ": pixel " << p % WIDTH << "," << HEIGHT - 1 - p / WIDTH
                      << " differs";
      }
    }
  }
  return differing;
}

class RetainedFrameOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    window_ = glfwCreateWindow(WIDTH, HEIGHT, "retained frame test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    glfwMakeContextCurrent(window_);
    ImGui::CreateContext();
    // Without a settings file, no window layout from another run can alter the frames.
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 130"));
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, when there is no window and nothing to shut down.
    // Otherwise the backend goes first, as it needs both the ImGui and the OpenGL context.
    if (window_ == nullptr) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
  }

  // Builds one frame without drawing it. The result belongs to ImGui and holds until the next
  // NewFrame, so the test can draw the same data twice, making any difference one of drawing and
  // not of layout.
  ImDrawData& render(const Scene& scene) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(WIDTH, HEIGHT);
    // A fixed time step keeps the frames independent of how fast the test runs.
    io.DeltaTime = 1.0f / 30;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    draw(scene);
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

  GLFWwindow* window_ = nullptr;
};

TEST_F(RetainedFrameOnScreen, RedrawsWhatChangedAndGivesTheWholeFrame) {
  struct Step {
    const char* what;
    std::function<void(Scene&)> change;
    // Of 120000 pixels, 0.1 allows 12000. The fill covers 170 by 90, or 15300 pixels, a share of
    // 0.1275 and so within the 0.3 of its step.
    double most_redrawn;  // the share of the frame redrawn at most; 1: any
  };
  const std::vector<Step> steps = {
      {"first", [](Scene&) {}, 1},
      {"settled", [](Scene&) {}, 1},  // windows appear over their first frames
      {"unchanged", [](Scene&) {}, 0},
      {"milliseconds", [](Scene& s) { s.time = "10:08:42.157"; }, 0.1},
      {"hand and arc", [](Scene& s) { s.hand = 0.35f, s.sweep = 2.05f; }, 0.4},
      {"label half a pixel on", [](Scene& s) { s.text_x = 12.5f; }, 0.1},
      {"A raised over B", [](Scene& s) { s.a_on_top = true; }, 1},
      {"B gone", [](Scene& s) { s.b_shown = false; }, 1},
      {"B back", [](Scene& s) { s.b_shown = true; }, 1},
      {"tooltip", [](Scene& s) { s.tooltip = true; }, 1},
      {"tooltip gone", [](Scene& s) { s.tooltip = false; }, 1},
      {"clipped", [](Scene& s) { s.clipped = true; }, 1},
      {"hand turns, clipped", [](Scene& s) { s.hand = 0.8f, s.sweep = 2.3f; }, 0.4},
      {"fill colour", [](Scene& s) { s.fill = IM_COL32(200, 10, 10, 255); }, 0.3},
      {"background",
       [](Scene& s) {
         s.background = {0.9f, 0.9f, 0.9f, 1};
       },
       1},
      {"all at once",
       [](Scene& s) {
         s.time = "23:59:59.999", s.hand = 2.0f, s.sweep = 6.2f, s.clipped = false;
         s.a_on_top = false, s.tooltip = true;
       },
       1},
  };
  Target kept, fresh;
  ASSERT_TRUE(kept.complete() && fresh.complete());
  // One object and one target serve all steps: what a step leaves undrawn in kept must still be
  // right from earlier ones, and the scene's changes add up likewise.
  RetainedFrame frame;
  Scene scene;
  for (const Step& step : steps) {
    step.change(scene);
    ImDrawData& data = render(scene);
    kept.bind();
    const std::vector<PixelBox> redrawn = frame.draw(data, scene.background);
    fresh.bind();
    draw_whole(data, scene.background);
    EXPECT_EQ(differing_pixels(kept.pixels(), fresh.pixels(), step.what), 0) << step.what;
    long long area = 0;
    // Boxes that overlap would count twice, so the limit holds for the sum of their areas.
    for (const PixelBox& b : redrawn) area += b.area();
    EXPECT_LE(static_cast<double>(area), step.most_redrawn * WIDTH * HEIGHT) << step.what;
    // A list of empty boxes would also have area 0; an unchanged frame must give no boxes at all.
    if (step.most_redrawn == 0) {
      EXPECT_TRUE(redrawn.empty()) << step.what;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
}  // namespace kestrave::ui
