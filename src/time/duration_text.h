#pragma once

#include <cstdint>
#include <string>

namespace kestrave {

// A wait of `seconds` as a person reads it, in its two largest units: "49 s",
// "8 min 49 s", "8 min", "2 h 5 min", "2 h". Below zero reads as "0 s".
std::string duration_text(std::int64_t seconds);

}  // namespace kestrave
