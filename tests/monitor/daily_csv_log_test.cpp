#include "monitor/daily_csv_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/temp_working_dir.h"

namespace kestrave::monitor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class DailyCsvLogTest : public testing::TempWorkingDir {};

WallClock::time_point utc(int y, unsigned m, unsigned d, int h, int min) {
  return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
}

const std::string HEADER = std::string(CsvLog::HEADER) + "\r\n";

TEST(DailyCsvName, TheUtcDayOfTheInstant) {
  EXPECT_EQ(daily_csv_name(utc(2026, 12, 16, 0, 0)), "kestrave-2026-12-16.csv");
  EXPECT_EQ(daily_csv_name(utc(2026, 12, 16, 23, 59) + seconds(59) + milliseconds(999)),
            "kestrave-2026-12-16.csv");
  EXPECT_EQ(daily_csv_name(utc(2028, 2, 29, 12, 0)), "kestrave-2028-02-29.csv");
  EXPECT_EQ(daily_csv_name(utc(1969, 12, 31, 23, 0)), "kestrave-1969-12-31.csv");
}

TEST_F(DailyCsvLogTest, OneFilePerUtcDayAppendedToWithOneHeader) {
  // A file of the day from an earlier start: kept, appended to, no second header.
  write_file("kestrave-2026-12-16.csv", HEADER + "earlier,row\r\n");
  {
    DailyCsvLog log(dir());
    EXPECT_FALSE(log.append({"a", "1"}, utc(2026, 12, 16, 23, 59)));
    // Each row is in the file at once, before any close.
    EXPECT_EQ(read_file("kestrave-2026-12-16.csv"), HEADER + "earlier,row\r\na,1\r\n");
    EXPECT_FALSE(log.append({"b", "2"}, utc(2026, 12, 17, 0, 0)));
    EXPECT_FALSE(log.append({"c", "3"}, utc(2026, 12, 17, 0, 1)));
    EXPECT_TRUE(log.close().ok());
  }
  EXPECT_EQ(read_file("kestrave-2026-12-16.csv"), HEADER + "earlier,row\r\na,1\r\n");
  EXPECT_EQ(read_file("kestrave-2026-12-17.csv"), HEADER + "b,2\r\nc,3\r\n");
  // A later start goes on in the same file.
  DailyCsvLog again(dir());
  EXPECT_FALSE(again.append({"d", "4"}, utc(2026, 12, 17, 8, 0)));
  EXPECT_EQ(read_file("kestrave-2026-12-17.csv"), HEADER + "b,2\r\nc,3\r\nd,4\r\n");
}

TEST_F(DailyCsvLogTest, AFailureIsToldOnceAndTheNextRowTriesAgain) {
  const fs::path folder = dir() / "logs";
  DailyCsvLog log(folder);  // not there yet
  const auto first = log.append({"a"}, utc(2026, 12, 16, 1, 0));
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->chain().find("kestrave-2026-12-16.csv"), std::string::npos) << first->chain();
  EXPECT_FALSE(log.append({"b"}, utc(2026, 12, 16, 1, 1)));  // failing still: not told again
  EXPECT_FALSE(fs::exists(folder / "kestrave-2026-12-16.csv"));

  fs::create_directory(folder);  // mended
  EXPECT_FALSE(log.append({"c"}, utc(2026, 12, 16, 1, 2)));
  EXPECT_EQ(read_file(folder / "kestrave-2026-12-16.csv"), HEADER + "c\r\n");

  // Broken again at the next day's file, a folder where it would be (Windows
  // keeps the open file, and with it the folder, from being removed): told
  // again, once.
  fs::create_directory(folder / "kestrave-2026-12-17.csv");
  EXPECT_TRUE(log.append({"d"}, utc(2026, 12, 17, 0, 0)).has_value());
  EXPECT_FALSE(log.append({"e"}, utc(2026, 12, 17, 0, 1)).has_value());
}

}  // namespace
}  // namespace kestrave::monitor
