#pragma once

// Every outcome of a LineReader over a file as one vector, for the portable and
// the POSIX line-reader tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/line_reader.h"

namespace kestrave::testing {

// "NOT UTF-8" stands for a skipped line, so one vector shows the whole read.
constexpr const char* SKIPPED = "<NOT UTF-8>";

constexpr const char* TOO_LARGE = "<TOO LARGE>";

inline std::vector<std::string> read_all(const char* path, std::size_t buffer_size,
                                         LineReader::Limits limits = {}) {
  Result<LineReader> reader = LineReader::open(path, buffer_size, limits);
  if (!reader) return {"<OPEN FAILED: " + reader.error().message() + ">"};
  std::vector<std::string> lines;
  for (;;) {
    switch (reader.value().next()) {
      case LineReader::Outcome::Line:
        lines.push_back(reader.value().line());
        break;
      case LineReader::Outcome::NotUtf8:
        lines.push_back(SKIPPED);
        break;
      case LineReader::Outcome::End:
        return lines;
      case LineReader::Outcome::Failed:
        lines.push_back("<FAILED>");
        return lines;
      case LineReader::Outcome::TooLarge:
        lines.push_back(TOO_LARGE);
        EXPECT_EQ(reader.value().next(), LineReader::Outcome::TooLarge);  // and stays so
        return lines;
    }
  }
}

}  // namespace kestrave::testing
