#include "ui/gui_surface.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "ui/free_memory.h"
#include "ui/gui_scale.h"
#include "ui/spare_room.h"
#include "ui/window_owner.h"

// Core since OpenGL 3.0 and 3.3; Windows' gl.h stops at 1.1.
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace kestrave::ui {
namespace {

// Texture swizzles are core since OpenGL 3.3.
bool has_texture_swizzle() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 3 || (major == 3 && minor >= 3);
}

// The atlas as a one-byte-per-pixel texture that samples as the backend's RGBA
// one does (white with the glyph's coverage as alpha): a quarter of its memory,
// which a software GL keeps in main memory. Zero when the GL cannot swizzle.
unsigned int upload_alpha_atlas(ImFontAtlas& atlas) {
  if (!has_texture_swizzle()) return 0;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return 0;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return texture;
}

// Makes an atlas look like one white pixel to whoever reads its texture data
// while it lives, for a backend whose own texture of it would go unused.
class OnePixelAtlas {
 public:
  explicit OnePixelAtlas(ImFontAtlas& atlas)
      : atlas_(atlas),
        alpha8_(atlas.TexPixelsAlpha8),
        rgba32_(atlas.TexPixelsRGBA32),
        width_(atlas.TexWidth),
        height_(atlas.TexHeight) {
    atlas.TexPixelsAlpha8 = nullptr;
    atlas.TexPixelsRGBA32 = &white_;
    atlas.TexWidth = 1;
    atlas.TexHeight = 1;
  }
  ~OnePixelAtlas() {
    atlas_.TexPixelsAlpha8 = alpha8_;
    atlas_.TexPixelsRGBA32 = rgba32_;
    atlas_.TexWidth = width_;
    atlas_.TexHeight = height_;
  }
  OnePixelAtlas(const OnePixelAtlas&) = delete;
  OnePixelAtlas& operator=(const OnePixelAtlas&) = delete;

 private:
  ImFontAtlas& atlas_;
  unsigned char* alpha8_;
  unsigned int* rgba32_;
  int width_;
  int height_;
  unsigned int white_ = 0xFFFFFFFF;
};

std::string g_last_error;

void remember_error(int /*code*/, const char* description) {
  g_last_error = description != nullptr ? description : "unknown GLFW error";
}

// Makes one window's Dear ImGui context current for the duration of a callback.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

void fill_atlas(ImFontAtlas& atlas, const GuiSurface::Hooks& hooks, float scale) {
  atlas.Clear();
  if (hooks.fonts != nullptr) hooks.fonts->build(atlas, scale, hooks.main_window);
  if (atlas.Fonts.empty()) {
    ImFontConfig config;
    config.SizePixels = DEFAULT_FONT_POINTS * scale;
    atlas.AddFontDefault(&config);
  }
}

}  // namespace

std::string last_glfw_error() {
  return g_last_error.empty() ? "unknown GLFW error" : g_last_error;
}

// Installed once, before glfwInit, by whoever starts GLFW.
void install_glfw_error_callback() {
  glfwSetErrorCallback(remember_error);
}

GuiSurface::GuiSurface(GLFWwindow* window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)), input_(window) {}

Result<std::unique_ptr<GuiSurface>> GuiSurface::create(const Config& config, Hooks hooks) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_RESIZABLE, config.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, config.decorated ? GLFW_TRUE : GLFW_FALSE);
  // Always created hidden: the icon and position must be in place before the
  // window manager first sees the window.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  if (!config.app_id.empty()) {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, config.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, config.app_id.c_str());
  }
  GLFWwindow* window =
      glfwCreateWindow(config.width, config.height, config.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    return Error("cannot open the window or its OpenGL context", Error(last_glfw_error()));
  }
  std::unique_ptr<GuiSurface> surface(new GuiSurface(window, std::move(hooks)));
  glfwSetWindowUserPointer(window, surface.get());
  surface->decorated_ = config.decorated;
  surface->visible_ = config.visible;

  if (config.icon != nullptr && config.icon->width > 0) {
    GLFWimage image{config.icon->width, config.icon->height,
                    const_cast<unsigned char*>(config.icon->pixels.data())};
    glfwSetWindowIcon(window, 1, &image);
  }
  if (config.x && config.y) glfwSetWindowPos(window, *config.x, *config.y);
  if (config.owner != nullptr) set_window_owner(window, config.owner);

  float sx = 1, sy = 1;
  glfwGetWindowContentScale(window, &sx, &sy);
  surface->scale_ = sx > 0 ? sx : 1;

  glfwMakeContextCurrent(window);
  glfwSwapInterval(config.swap_interval);
  if (Status status = surface->init_imgui(); !status) return status.error();

  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetCursorPosCallback(window, on_cursor_pos);
  glfwSetCursorEnterCallback(window, on_cursor_enter);
  glfwSetWindowFocusCallback(window, on_focus);
  glfwSetWindowCloseCallback(window, on_close);
  glfwSetWindowRefreshCallback(window, on_refresh);
  glfwSetWindowSizeCallback(window, on_window_size);
  glfwSetFramebufferSizeCallback(window, on_size);
  glfwSetWindowContentScaleCallback(window, on_content_scale);
  glfwSetWindowIconifyCallback(window, on_iconify);

  if (config.visible) glfwShowWindow(window);
  return surface;
}

Status GuiSurface::init_imgui() {
  IMGUI_CHECKVERSION();
  if (hooks_.fonts != nullptr) atlas_ = hooks_.fonts->take_prepared(scale_, hooks_.main_window);
  context_ = ImGui::CreateContext(atlas_.get());
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the program saves nothing
  io.LogFilename = nullptr;
  ImGui::GetStyle() = scaled_style(ImGui::GetStyle(), scale_);
  if (atlas_ == nullptr) fill_atlas(*io.Fonts, hooks_, scale_);
  // Our own callbacks forward to the backend's (install_callbacks = false).
  if (!ImGui_ImplGlfw_InitForOpenGL(window_, false)) {
    return Error("cannot start Dear ImGui's GLFW backend");
  }
  glfw_backend_ = true;
  if (!ImGui_ImplOpenGL3_Init("#version 130")) {
    return Error("cannot start Dear ImGui's OpenGL 3 backend");
  }
  gl_backend_ = true;
  present_ = partial_present_for(window_);
  return {};
}

GuiSurface::~GuiSurface() {
  if (context_ != nullptr) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    glfwMakeContextCurrent(window_);
    ImGui::SetCurrentContext(context_);
    release_alpha_atlas();
    if (gl_backend_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
    if (hooks_.fonts != nullptr) hooks_.fonts->release(*ImGui::GetIO().Fonts);
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
    atlas_.reset();
  }
  if (window_ != nullptr) {
    glfwSetWindowUserPointer(window_, nullptr);
    glfwDestroyWindow(window_);
  }
}

void GuiSurface::rebuild_for_scale() {
  scale_changed_ = false;
  float sx = 1, sy = 1;
  glfwGetWindowContentScale(window_, &sx, &sy);
  if (sx <= 0 || sx == scale_) return;
  scale_ = sx;
  ImGui::GetStyle() = scaled_style(ImGui::GetStyle(), scale_);
  fill_atlas(*ImGui::GetIO().Fonts, hooks_, scale_);
  // begin_frame uploads the new atlas.
  release_alpha_atlas();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
}

void GuiSurface::release_alpha_atlas() {
  if (alpha_atlas_ == 0) return;
  const GLuint texture = alpha_atlas_;
  glDeleteTextures(1, &texture);
  alpha_atlas_ = 0;
  ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void GuiSurface::begin_frame() {
  glfwMakeContextCurrent(window_);
  ImGui::SetCurrentContext(context_);
  if (scale_changed_) rebuild_for_scale();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (atlas.TexPixelsAlpha8 == nullptr && atlas.TexPixelsRGBA32 == nullptr) {
    ImGui_ImplOpenGL3_NewFrame();
  } else {
    // A new atlas (the first frame, or a new scale).
    release_alpha_atlas();
    alpha_atlas_ = upload_alpha_atlas(atlas);
    if (alpha_atlas_ != 0) {
      {
        // The backend's first frame makes its own font texture, the atlas at four
        // bytes a pixel (converted and uploaded only for ours to replace it): it
        // gets a single pixel instead.
        OnePixelAtlas stand_in(atlas);
        ImGui_ImplOpenGL3_NewFrame();
      }
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(alpha_atlas_)));
    } else {
      ImGui_ImplOpenGL3_NewFrame();
      if (atlas.TexID == nullptr) ImGui_ImplOpenGL3_CreateFontsTexture();  // after a new scale
    }
    // The GL texture holds the pixels: the CPU copies would only take memory.
    atlas.ClearTexData();
    frame_.forget();
    return_free_memory();
  }
  // In place of the GLFW backend's NewFrame, which asks the window system.
  input_.new_frame(ImGui::GetIO());
  ImGui::NewFrame();
}

void GuiSurface::end_frame() {
  ImGui::Render();
  const int width = input_.framebuffer_width(), height = input_.framebuffer_height();
  glViewport(0, 0, width, height);
  ImDrawData& data = *ImGui::GetDrawData();
  const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  // Mesa takes a window's size for its back buffer when the window is made
  // current and after each swap, never in between: frames of a new size (and the
  // first ones, whatever size the window took before them) are swapped until one
  // has been drawn into a back buffer of that size. Shown in part, a frame
  // larger than its back buffer is an X error that ends the program.
  if (width != shown_width_ || height != shown_height_) {
    shown_width_ = width;
    shown_height_ = height;
    swapped_frames_ = 2;
  }
  if (present_ == nullptr || swapped_frames_ > 0) {
    draw_whole(data, background);
    glfwSwapBuffers(window_);
    // A swap leaves the back buffer undefined.
    frame_.forget();
    if (swapped_frames_ > 0) --swapped_frames_;
  } else {
    present_->show(frame_.draw(data, background), height);
  }
  release_spare_room(data);
}

bool GuiSurface::should_close() const {
  return closing_ || glfwWindowShouldClose(window_);
}

void GuiSurface::restore() {
  // Restoring an iconified window would map it again: only leave maximized.
  if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_FALSE) glfwRestoreWindow(window_);
}

void GuiSurface::set_level(WindowLevel level) {
  level_ = level;
  glfwSetWindowAttrib(window_, GLFW_FLOATING,
                      level == WindowLevel::AlwaysOnTop ? GLFW_TRUE : GLFW_FALSE);
}

void GuiSurface::set_decorated(bool decorated) {
  decorated_ = decorated;
  glfwSetWindowAttrib(window_, GLFW_DECORATED, decorated ? GLFW_TRUE : GLFW_FALSE);
}

void GuiSurface::set_visible(bool visible) {
  visible_ = visible;
  frame_.forget();
  if (visible) {
    glfwShowWindow(window_);
  } else {
    glfwHideWindow(window_);
  }
}

void GuiSurface::focus() {
  glfwFocusWindow(window_);
}

void GuiSurface::close() {
  closing_ = true;
}

ScreenRect GuiSurface::inner_rect() const {
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window_, &x, &y);
  glfwGetWindowSize(window_, &w, &h);
  const float s = scale_;
  return {static_cast<float>(x) / s, static_cast<float>(y) / s, static_cast<float>(x + w) / s,
          static_cast<float>(y + h) / s};
}

std::optional<ScreenRect> GuiSurface::outer_rect() const {
  int left = -1, top = -1, right = -1, bottom = -1;
  glfwGetWindowFrameSize(window_, &left, &top, &right, &bottom);
  if (left < 0 || top < 0 || right < 0 || bottom < 0) return std::nullopt;
  ScreenRect r = inner_rect();
  const float s = scale_;
  return ScreenRect{r.left - static_cast<float>(left) / s, r.top - static_cast<float>(top) / s,
                    r.right + static_cast<float>(right) / s,
                    r.bottom + static_cast<float>(bottom) / s};
}

void GuiSurface::move_to_points(float x, float y) {
  glfwSetWindowPos(window_, points_to_pixels(x, scale_), points_to_pixels(y, scale_));
}

GuiSurface* GuiSurface::from(GLFWwindow* window) {
  return static_cast<GuiSurface*>(glfwGetWindowUserPointer(window));
}

namespace {
void notify(GuiSurface::Hooks& hooks) {
  if (hooks.on_event) hooks.on_event();
}
}  // namespace

void GuiSurface::on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  if (s->hooks_.keys != nullptr) s->hooks_.keys->push(key, action, mods);
  ContextScope scope(s->context_);
  ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
  notify(s->hooks_);
}

void GuiSurface::on_char(GLFWwindow* w, unsigned int c) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  ContextScope scope(s->context_);
  ImGui_ImplGlfw_CharCallback(w, c);
  notify(s->hooks_);
}

void GuiSurface::on_mouse_button(GLFWwindow* w, int button, int action, int /*mods*/) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->input_.on_mouse_button(button, action);
  notify(s->hooks_);
}

void GuiSurface::on_scroll(GLFWwindow* w, double dx, double dy) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  ContextScope scope(s->context_);
  ImGui_ImplGlfw_ScrollCallback(w, dx, dy);
  notify(s->hooks_);
}

void GuiSurface::on_cursor_pos(GLFWwindow* w, double x, double y) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->input_.on_cursor_pos(x, y);
  notify(s->hooks_);
}

void GuiSurface::on_cursor_enter(GLFWwindow* w, int entered) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->input_.on_cursor_enter(entered == GLFW_TRUE);
  notify(s->hooks_);
}

void GuiSurface::on_focus(GLFWwindow* w, int focused) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  ContextScope scope(s->context_);
  ImGui_ImplGlfw_WindowFocusCallback(w, focused);
  notify(s->hooks_);
}

void GuiSurface::on_close(GLFWwindow* w) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  if (s->hooks_.hold_close) {
    s->close_requested_ = true;
    glfwSetWindowShouldClose(w, GLFW_FALSE);
  }
  notify(s->hooks_);
}

// The window's pixels were lost: the next frame is drawn and shown whole.
void GuiSurface::on_refresh(GLFWwindow* w) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->frame_.forget();
  notify(s->hooks_);
}

void GuiSurface::on_window_size(GLFWwindow* w, int width, int height) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->input_.on_window_size(width, height);
  notify(s->hooks_);
}

// A frame of a new size is drawn whole and swapped (end_frame).
void GuiSurface::on_size(GLFWwindow* w, int width, int height) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->input_.on_framebuffer_size(width, height);
  notify(s->hooks_);
}

void GuiSurface::on_iconify(GLFWwindow* w, int iconified) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->minimized_ = iconified == GLFW_TRUE;
  s->frame_.forget();
  notify(s->hooks_);
}

void GuiSurface::on_content_scale(GLFWwindow* w, float, float) {
  GuiSurface* s = from(w);
  if (s == nullptr) return;
  s->scale_changed_ = true;  // applied at the start of the next frame, never mid-frame
  notify(s->hooks_);
}

}  // namespace kestrave::ui
