#include "compare/reply_field_texts.h"

#include <cstdio>

#include "text/program_texts.h"

namespace kestrave {
namespace {

std::string hex(const std::array<std::uint8_t, 4>& id) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", id[0], id[1], id[2], id[3]);
  return buf;
}

// The ASCII code up to its first NUL, trailing spaces dropped; empty when a byte
// of it is not printable ASCII.
std::string ascii_code(const std::array<std::uint8_t, 4>& id) {
  std::string code;
  for (std::uint8_t b : id) {
    if (b == 0) break;
    if (b < 0x20 || b > 0x7e) return {};
    code.push_back(static_cast<char>(b));
  }
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

bool all_upper_case(const std::string& code) {
  if (code.empty()) return false;
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

std::string reference_id_text(std::uint8_t stratum, const std::array<std::uint8_t, 4>& id) {
  if (id == std::array<std::uint8_t, 4>{}) return "none";
  const std::string code = ascii_code(id);
  if (stratum <= 1) return code.empty() ? "0x" + hex(id) : code;
  if (stratum >= 16 && all_upper_case(code)) return code;
  if (id[0] == 0 || id[0] >= 224) return "IPv6 hash " + hex(id);
  return std::to_string(id[0]) + "." + std::to_string(id[1]) + "." + std::to_string(id[2]) + "." +
         std::to_string(id[3]);
}

std::string leap_text(std::uint8_t leap) {
  switch (leap & 3) {
    case 0:
      return "none";
    case 1:
      return "+1 s at the end of the day";
    case 2:
      return std::string(texts::MINUS_SIGN) + "1 s";
    default:
      return "not synchronised";
  }
}

}  // namespace kestrave
