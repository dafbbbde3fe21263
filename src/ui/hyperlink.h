#pragma once

#include <functional>
#include <string>

#include "error/error.h"
#include "ui/open_url.h"

namespace kestrave::ui {

// Whatever hands a URL to the browser: open_url in the program, a recorder in tests.
using UrlOpener = std::function<Status(const std::string& url)>;

// A link in the running text: `text` in the link colour, underlined with a hand
// cursor and the URL as hover text while hovered; a click hands `url` to `open`
// (without waiting for it: a browser that cannot start changes nothing here).
// Returns true when it was clicked in this frame.
bool hyperlink(const char* text, const std::string& url, const UrlOpener& open = open_url);

}  // namespace kestrave::ui
