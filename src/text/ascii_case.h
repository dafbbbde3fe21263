#pragma once

#include <string_view>

namespace kestrave {

// Equal when A-Z are read as a-z; every other byte must match as it is.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kestrave
