#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "nts/ke_records.h"

namespace kestrave {

// The cookies one server gave us, oldest first. Each is used once; the jar
// never holds more than COOKIE_JAR_CAPACITY, the surplus of a generous server
// is dropped.
class CookieJar {
 public:
  void add(std::vector<std::uint8_t> cookie) {
    if (cookies_.size() < COOKIE_JAR_CAPACITY) cookies_.push_back(std::move(cookie));
  }
  std::optional<std::vector<std::uint8_t>> take() {
    if (cookies_.empty()) return std::nullopt;
    std::vector<std::uint8_t> cookie = std::move(cookies_.front());
    cookies_.pop_front();
    return cookie;
  }
  std::size_t size() const { return cookies_.size(); }
  bool empty() const { return cookies_.empty(); }

 private:
  std::deque<std::vector<std::uint8_t>> cookies_;
};

}  // namespace kestrave
