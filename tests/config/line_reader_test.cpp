#include "config/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "config/regular_file.h"
#include "config/temp_working_dir.h"

namespace kestrave {
namespace {

using testing::TempWorkingDir;

// "NOT UTF-8" stands for a skipped line, so one vector shows the whole read.
constexpr const char* SKIPPED = "<NOT UTF-8>";

constexpr const char* TOO_LARGE = "<TOO LARGE>";

std::vector<std::string> read_all(const char* path, std::size_t buffer_size,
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

// Files in /proc claim size 0 and yet hold text: the bytes are counted as they
// come, as for a file that grows after the open.
TEST_F(LineReaderTest, FileLimitCountsTheBytesRead) {
  const std::vector<std::string> lines = read_all("/proc/self/maps", 64, {.file_bytes = 100});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), TOO_LARGE);
  EXPECT_GT(read_all("/proc/self/maps", 64).size(), 1u);  // without the limit: all of it
}

TEST_F(LineReaderTest, OpenFailuresCarryTheSystemError) {
  ASSERT_EQ(mkdir("folder", 0700), 0);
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

// What is not a regular file is refused before anything opens it for reading:
// a FIFO with no writer (a blocking open would hang), one whose writer stays
// open (reading would wait for ever), a device that never ends.
TEST_F(LineReaderTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  alarm(30);  // a hang fails the test instead of stalling the run
  for (const char* path : {"fifo", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(path);
    Result<LineReader> reader = LineReader::open(path);
    ASSERT_FALSE(reader.ok());
    EXPECT_FALSE(reader.error().os_code());
    EXPECT_EQ(reader.error().message(), NOT_REGULAR_FILE_MESSAGE);
  }
  // An idle writer holds the FIFO open.
  const int writer_side = ::open("fifo", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer_side, 0);
  EXPECT_FALSE(LineReader::open("fifo").ok());
  ::close(writer_side);
  alarm(0);
  // A link to a regular file is followed.
  write_file("real.txt", "x\n");
  ASSERT_EQ(symlink("real.txt", "link.txt"), 0);
  EXPECT_EQ(read_all("link.txt", 64), std::vector<std::string>{"x"});
}

// Reading /proc/self/mem from offset 0 fails with EIO (nothing is mapped
// there): a read error in the middle of the file, which must end reading.
TEST_F(LineReaderTest, ReadErrorEndsReading) {
  Result<LineReader> reader = LineReader::open("/proc/self/mem");
  if (!reader) GTEST_SKIP() << "/proc/self/mem: " << reader.error().message();
  ASSERT_EQ(reader.value().next(), LineReader::Outcome::Failed);
  ASSERT_TRUE(reader.value().error().os_code());
  EXPECT_EQ(reader.value().error().os_code()->value(), EIO);
  EXPECT_EQ(reader.value().next(), LineReader::Outcome::Failed);
}

}  // namespace
}  // namespace kestrave
