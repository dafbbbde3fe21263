/*
 * Sets up an ImGui context that needs no window or renderer and runs frames in it, leaving draw
 * data for tests to read. create() finds the fonts, makes the context and builds the atlas, then
 * puts back the context that was current before, if there was one. Each frame makes the harness's
 * context current and leaves it so, which lets a test call ImGui functions on it afterwards.
 */
#include "support/imgui_harness.h"

#include <imgui_internal.h>

#include <cstdint>
#include <string_view>

namespace kestrave::harness {

Result<std::unique_ptr<ImGuiHarness>> ImGuiHarness::create(const Options& options) {
  return create(options, {});
}

Result<std::unique_ptr<ImGuiHarness>> ImGuiHarness::create(const Options& options,
                                                           std::vector<std::string> user_texts) {
  // Views into `user_texts`, so the font search must come before the strings are moved into the
  // font options below. Searching first also means a failure there has no context to undo.
  const std::vector<std::string_view> texts(user_texts.begin(), user_texts.end());
  Result<FontFiles> files = find_font_files(texts);
  if (!files) return files.error();

  std::unique_ptr<ImGuiHarness> h(new ImGuiHarness(options));
  ImGuiContext* previous = ImGui::GetCurrentContext();
  h->context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(h->context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null keeps ImGui from loading or saving window settings on disk, which would carry state from
  // one test run to the next.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = options.display_size;
  // A fixed step makes ImGui's clock advance equally each frame, however slow the machine.
  io.DeltaTime = 1.0f / 60.0f;
  ImGuiStyle& style = ImGui::GetStyle();
  style.AntiAliasedLines = options.anti_aliased;
  style.AntiAliasedLinesUseTex = options.anti_aliased;
  style.AntiAliasedFill = options.anti_aliased;

  FontOptions font_options;
  font_options.user_texts = std::move(user_texts);
  Result<std::unique_ptr<FontSet>> fonts =
      FontSet::build(*io.Fonts, files.value(), options.scale, font_options);
  if (!fonts) {
    ImGui::DestroyContext(h->context_);
    // Cleared so that the destructor of `h` does not destroy the context a second time.
    h->context_ = nullptr;
    ImGui::SetCurrentContext(previous);
    return fonts.error();
  }
  h->fonts_ = std::move(fonts).value();
  // A renderer would upload the texture now and name it; atlas_rgba() converts
  // it only when a picture is wanted.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  // With no earlier context, the new one stays current.
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
  return h;
}

ImGuiHarness::~ImGuiHarness() {
  // Runs before the members are destroyed, so the context goes first and `fonts_` after it.
  if (context_ != nullptr) ImGui::DestroyContext(context_);
}

const ImDrawData& ImGuiHarness::frame(const std::function<void()>& body) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().DisplaySize = options_.display_size;
  ImGui::NewFrame();
  body();
  ImGui::Render();
  return *ImGui::GetDrawData();
}

const ImDrawData& ImGuiHarness::canvas_frame(const std::function<void(ImDrawList&)>& body) {
  return frame([&] {
    ImGui::SetNextWindowPos({0.0f, 0.0f});
    ImGui::SetNextWindowSize(options_.display_size);
    // Without padding or border, nothing insets the canvas from the display's edges.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("canvas", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoMove);
    body(*ImGui::GetWindowDrawList());
    ImGui::End();
    // Must match the two pushes above.
    ImGui::PopStyleVar(2);
  });
}

const ImFontAtlas& ImGuiHarness::atlas() const {
  return *context_->IO.Fonts;
}

const unsigned char* ImGuiHarness::atlas_rgba(int* width, int* height) const {
  unsigned char* pixels = nullptr;
  // The atlas owns the pixels, so the caller must not free them; they are four bytes each, in rows
  // of `width`.
  context_->IO.Fonts->GetTexDataAsRGBA32(&pixels, width, height);
  return pixels;
}

}  // namespace kestrave::harness
