#include "empty_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kestrave::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int SETTLE_FRAMES = 20;
// The program's default window, in points.
constexpr float WIDTH = 1200;
constexpr float HEIGHT = 800;

void print_glfw_error(int code, const char* description) {
  std::fprintf(stderr, "GLFW error %d: %s\n", code, description);
}

}  // namespace

int run_empty_window(const char* title, std::chrono::milliseconds cadence) {
  glfwSetErrorCallback(print_glfw_error);
  if (!glfwInit()) return 1;
  // Pixels follow the display's content scale, as the program's window does.
  float scale = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    float sx = 1, sy = 1;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    if (sx > 0) scale = sx;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window =
      glfwCreateWindow(static_cast<int>(std::lround(WIDTH * scale)),
                       static_cast<int>(std::lround(HEIGHT * scale)), title, nullptr, nullptr);
  if (window == nullptr) {
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the working directory
  ImGui::StyleColorsDark();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  int frames = 0;
  Clock::time_point next = Clock::now();
  while (!glfwWindowShouldClose(window)) {
    // Events (the window manager's) do not bring the next frame forward.
    glfwPollEvents();
    for (auto now = Clock::now(); now < next && !glfwWindowShouldClose(window);
         now = Clock::now()) {
      glfwWaitEventsTimeout(std::chrono::duration<double>(next - now).count());
    }
    next = Clock::now() + cadence;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);

    if (++frames == SETTLE_FRAMES) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
    }
    pollfd in{0, POLLIN, 0};
    // EOF: the measurement is over.
    if (poll(&in, 1, 0) > 0) glfwSetWindowShouldClose(window, GLFW_TRUE);
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace kestrave::bench
