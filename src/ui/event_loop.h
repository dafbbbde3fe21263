#pragma once

#include "error/error.h"
#include "ui/frame.h"
#include "ui/window_options.h"

namespace kestrave::ui {

// Opens the main window, creates the application with `create` once the window
// and its GL context exist, and runs the event loop until the main window is
// closed. The application is destroyed before the window. Returns an error when
// the window system, the window or its GL context cannot start.
Status run_native(const WindowOptions& options, const AppCreator& create);

}  // namespace kestrave::ui
