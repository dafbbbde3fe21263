#include "ui/key_queue.h"

#include <GLFW/glfw3.h>

namespace kestrave::ui {

void KeyQueue::push(int key, int action, int mods) {
  if (action != GLFW_PRESS) return;
  if (key != GLFW_KEY_ESCAPE && key != GLFW_KEY_H) return;
  presses_.push_back({key, mods});
}

WindowKeys KeyQueue::take() {
  WindowKeys keys;
  for (const Press& p : presses_) {
    if (p.key == GLFW_KEY_ESCAPE) keys.escape = true;
    if (p.key == GLFW_KEY_H && (p.mods & GLFW_MOD_CONTROL) != 0) keys.ctrl_h = true;
  }
  presses_.clear();
  return keys;
}

}  // namespace kestrave::ui
