// The line reader on what only POSIX systems give a test: /proc files, FIFOs,
// devices and links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "config/line_reader.h"
#include "config/read_lines.h"
#include "config/regular_file.h"
#include "config/temp_working_dir.h"

namespace kestrave {
namespace {

using namespace testing;

class LineReaderPosix : public TempWorkingDir {};

// Files in /proc claim size 0 and yet hold text: the bytes are counted as they
// come, as for a file that grows after the open.
TEST_F(LineReaderPosix, FileLimitCountsTheBytesRead) {
  const std::vector<std::string> lines = read_all("/proc/self/maps", 64, {.file_bytes = 100});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), TOO_LARGE);
  EXPECT_GT(read_all("/proc/self/maps", 64).size(), 1u);  // without the limit: all of it
}

// What is not a regular file is refused before anything opens it for reading:
// a FIFO with no writer (a blocking open would hang), one whose writer stays
// open (reading would wait for ever), a device that never ends.
TEST_F(LineReaderPosix, RefusesWhatIsNotARegularFile) {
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
TEST_F(LineReaderPosix, ReadErrorEndsReading) {
  Result<LineReader> reader = LineReader::open("/proc/self/mem");
  if (!reader) GTEST_SKIP() << "/proc/self/mem: " << reader.error().message();
  ASSERT_EQ(reader.value().next(), LineReader::Outcome::Failed);
  ASSERT_TRUE(reader.value().error().os_code());
  EXPECT_EQ(reader.value().error().os_code()->value(), EIO);
  EXPECT_EQ(reader.value().next(), LineReader::Outcome::Failed);
}

}  // namespace
}  // namespace kestrave
