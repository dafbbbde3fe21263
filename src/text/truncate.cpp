#include "text/truncate.h"

#include "text/program_texts.h"
#include "text/utf8.h"

namespace kestrave {

std::string truncate_with_ellipsis(std::string_view text, std::size_t n) {
  if (n == 0) return {};
  std::size_t count = 0;
  std::size_t cut = 0;  // where character n-1 starts: the ellipsis takes its place
  for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8_at(text, pos).length) {
    if (count == n - 1) cut = pos;
    if (++count > n) return std::string(text.substr(0, cut)) + texts::ELLIPSIS;
  }
  return std::string(text);
}

}  // namespace kestrave
