#include "ui/partial_present.h"

namespace kestrave::ui {

// WGL has no way to show part of a back buffer, nor to learn whether a swap kept it.
std::unique_ptr<PartialPresent> partial_present_for(GLFWwindow*) {
  return nullptr;
}

}  // namespace kestrave::ui
