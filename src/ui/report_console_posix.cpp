#include "ui/report_console.h"

namespace kestrave::ui {

// The streams are the terminal's, or wherever they were redirected.
void attach_report_console() {}

}  // namespace kestrave::ui
