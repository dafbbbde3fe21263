#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

namespace kestrave {

// A request from the clock panel (or the clock's destruction) to its worker.
struct ClockCommand {
  struct SelectServer {
    std::size_t index;  // beyond the list means the last entry
  };
  struct SyncNow {};
  struct SetInterval {
    std::uint64_t seconds;  // clamped by the worker
  };
  struct Shutdown {};

  std::variant<SelectServer, SyncNow, SetInterval, Shutdown> action;
};

}  // namespace kestrave
