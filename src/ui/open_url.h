#pragma once

#include <string>

#include "error/error.h"

namespace kestrave::ui {

// Hands `url` to the system's web browser and returns at once; nothing waits for
// the browser. The URL reaches the opener as one argument, never through a shell.
// Linux: xdg-open (found on PATH). Windows: ShellExecuteW.
Status open_url(const std::string& url);

}  // namespace kestrave::ui
