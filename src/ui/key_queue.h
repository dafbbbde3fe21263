#pragma once

#include <vector>

namespace kestrave::ui {

// The window keys of one frame.
struct WindowKeys {
  bool escape = false;  // Escape was pressed
  bool ctrl_h = false;  // H was pressed while Ctrl was held
};

// Key presses of the main window between two frames. Dear ImGui 1.86 keeps only
// the current key state, so a press and its release that both fall between two
// frames never show there; this queue keeps every press until the frame reads it.
class KeyQueue {
 public:
  // Fed from the window's key callback with GLFW's key, action and modifier bits.
  void push(int key, int action, int mods);
  // The keys pressed since the last call; empties the queue.
  WindowKeys take();

 private:
  struct Press {
    int key;
    int mods;
  };
  std::vector<Press> presses_;
};

}  // namespace kestrave::ui
