#include "config/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "config/read_lines.h"
#include "config/temp_working_dir.h"

namespace kestrave {
namespace {

using namespace testing;

class LineReaderTest : public TempWorkingDir {};

// Every buffer size from one byte up, so that line ends, CR LF pairs and
// multi-byte characters fall across buffer boundaries in every position.
TEST_F(LineReaderTest, SplitsLinesTheSameWithEveryBufferSize) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},  // only one CR belongs to the line end
      {"a\rb\n", {"a\rb"}},  // a lone CR is text
      {"a\r", {"a\r"}},      // a CR without LF at the end stays
      {"\r\n\r\n", {"", ""}},
      {"\xEF\xBB\xBFx\n", {"\xEF\xBB\xBFx"}},
      {"\xE6\x99\x82\xE8\xA8\x88\r\n\xF0\x9F\x95\x90",
       {"\xE6\x99\x82\xE8\xA8\x88", "\xF0\x9F\x95\x90"}},
      {"ok\n\xFF\nok2", {"ok", SKIPPED, "ok2"}},
      {"\xE6\x99\n\xE6\x99\x82", {SKIPPED, "\xE6\x99\x82"}},  // the LF ends a broken character
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    write_file("lines.txt", c.contents);
    for (std::size_t size : {1, 2, 3, 4, 5, 7, 16, 64 * 1024}) {
      SCOPED_TRACE(::testing::Message() << "contents \"" << c.contents << "\", buffer " << size);
      EXPECT_EQ(read_all("lines.txt", size), c.lines);
    }
  }
}

TEST_F(LineReaderTest, LongLinesAcrossManyBuffers) {
  const std::string long_line(3 * 64 * 1024 + 17, 'x');
  write_file("lines.txt", long_line + "\r\n" + long_line + "\r");
  EXPECT_EQ(read_all("lines.txt", LineReader::DEFAULT_BUFFER_SIZE),
            (std::vector<std::string>{long_line, long_line + "\r"}));
}

// Limits of 4 bytes a line and 10 a file, at and just past each bound, with
// every buffer size so that the bound falls anywhere in a buffer.
TEST_F(LineReaderTest, LimitsOnLinesAndFile) {
  const LineReader::Limits limits{.file_bytes = 10, .line_bytes = 4};
  const std::string open_failed =
      "<OPEN FAILED: " + std::string(LineReader::TOO_LARGE_MESSAGE) + ">";
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"abcd", {"abcd"}},
      {"abcd\r\n", {"abcd"}},   // the line end does not count
      {"abcd\r", {TOO_LARGE}},  // a CR without LF is text
      {"abcde\n", {TOO_LARGE}},
      {"ab\nabcde\n", {"ab", TOO_LARGE}},  // the lines before it were read
      {"abcd\nabcd\n", {"abcd", "abcd"}},  // 10 bytes: the whole file may be read
      {"abcd\nabcd\nx", {open_failed}},    // 11 bytes: refused at open
  };
  for (const Case& c : cases) {
    write_file("lines.txt", c.contents);
    for (std::size_t size : {1, 2, 3, 5, 64}) {
      SCOPED_TRACE(::testing::Message() << "contents \"" << c.contents << "\", buffer " << size);
      EXPECT_EQ(read_all("lines.txt", size, limits), c.lines);
    }
  }
}

TEST_F(LineReaderTest, OpenFailuresCarryTheSystemError) {
  ASSERT_TRUE(std::filesystem::create_directory("folder"));
  struct Case {
    const char* path;
    int errnum;
  } cases[] = {{"missing.txt", ENOENT}, {"folder", EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<LineReader> reader = LineReader::open(c.path);
    ASSERT_FALSE(reader.ok());
    ASSERT_TRUE(reader.error().os_code());
    EXPECT_EQ(reader.error().os_code()->value(), c.errnum);
  }
}

}  // namespace
}  // namespace kestrave
