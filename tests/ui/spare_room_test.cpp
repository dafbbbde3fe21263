// Buffers that give back the room of a frame far larger than the usual ones,
// and draw lists that still fill correctly afterwards.
#include "ui/spare_room.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstddef>
#include <vector>

namespace kestrave::ui {
namespace {

TEST(SpareRoom, TooRoomyOnlyWhenMostlyEmptyAndLarge) {
  struct Case {
    std::size_t size, capacity, element_bytes;
    bool roomy;
  };
  const std::size_t big = SPARE_ROOM_BYTES / 16;  // elements of 16 bytes filling the threshold
  const Case cases[] = {
      {0, 0, 16, false},                 // nothing reserved
      {0, big - 1, 16, false},           // empty, but too little room to matter
      {0, big, 16, true},                // empty, room at the threshold
      {big / 4, big, 16, true},          // a quarter used
      {big / 4 + 1, big, 16, false},     // more than a quarter used
      {big, big, 16, false},             // full
      {10, 100 * big, 16, true},         // a small frame after a huge one
      {30 * big, 100 * big, 16, false},  // busy enough to keep its room
      {0, SPARE_ROOM_BYTES, 1, true},    // bytes, not elements, count
      {0, SPARE_ROOM_BYTES / 2 - 1, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(too_roomy(c.size, c.capacity, c.element_bytes), c.roomy)
        << c.size << " of " << c.capacity << " x " << c.element_bytes << " bytes";
  }
}

class DrawLists : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    // As the OpenGL 3 backend: lists may pass 64 Ki vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // A frame of one window holding `rects` small rectangles; its window's draw
  // list once rendered (and given back its spare room when `release`).
  const ImDrawList& frame(int rects, bool release) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({800, 600});
    ImGui::Begin("W", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (int i = 0; i < rects; ++i) {
      const float x = static_cast<float>(i % 700), y = static_cast<float>((i / 700) % 500);
      list.AddRectFilled({x, y}, {x + 3, y + 2}, IM_COL32(i % 256, 40, 200, 255));
    }
    ImGui::End();
    ImGui::Render();
    ImDrawData& data = *ImGui::GetDrawData();
    const ImDrawList* window_list = nullptr;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      if (data.CmdLists[l]->VtxBuffer.Size >= 4 * rects) window_list = data.CmdLists[l];
    }
    EXPECT_NE(window_list, nullptr);
    vertices_.assign(window_list->VtxBuffer.begin(), window_list->VtxBuffer.end());
    indices_.assign(window_list->IdxBuffer.begin(), window_list->IdxBuffer.end());
    if (release) release_spare_room(data);
    return *window_list;
  }

  ImGuiContext* context_ = nullptr;
  std::vector<ImDrawVert> vertices_;
  std::vector<ImDrawIdx> indices_;
};

TEST_F(DrawLists, ASmallFrameAfterAHugeOneGivesTheRoomBackAndTheNextHugeOneIsWhole) {
  // Index buffers of 16-bit indices pass the threshold too.
  constexpr int HUGE_FRAME = 30000, SMALL_FRAME = 50;
  frame(SMALL_FRAME, true);  // a window's first frame is hidden
  frame(HUGE_FRAME, true);
  const std::vector<ImDrawVert> huge_vertices = vertices_;
  const std::vector<ImDrawIdx> huge_indices = indices_;

  const ImDrawList& small = frame(SMALL_FRAME, true);
  EXPECT_EQ(small.VtxBuffer.Capacity, 0);
  EXPECT_EQ(small.IdxBuffer.Capacity, 0);

  // A list that keeps using its room keeps it.
  const ImDrawList& again = frame(HUGE_FRAME, true);
  EXPECT_GE(static_cast<std::size_t>(again.VtxBuffer.Capacity) * sizeof(ImDrawVert),
            SPARE_ROOM_BYTES);
  ASSERT_EQ(vertices_.size(), huge_vertices.size());
  ASSERT_EQ(indices_, huge_indices);
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    ASSERT_EQ(vertices_[i].pos.x, huge_vertices[i].pos.x) << i;
    ASSERT_EQ(vertices_[i].pos.y, huge_vertices[i].pos.y) << i;
    ASSERT_EQ(vertices_[i].col, huge_vertices[i].col) << i;
  }
  const ImDrawList& busy = frame(HUGE_FRAME / 2, true);
  EXPECT_GE(static_cast<std::size_t>(busy.VtxBuffer.Capacity) * sizeof(ImDrawVert),
            SPARE_ROOM_BYTES);
}

}  // namespace
}  // namespace kestrave::ui
