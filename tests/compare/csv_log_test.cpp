// The CSV run log: the file format, and a comparison that logs what it applies.

#include "compare/csv_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "compare/server_comparison.h"
#include "ntp/query_failure.h"
#include "support/time_zone.h"
#include "text/utf8.h"

namespace kestrave {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// An RFC 4180 reader written apart from the writer: CRLF ends, quoted fields
// with doubled quotes inside; fails the test on anything else.
Rows parse_csv(const std::string& text) {
  Rows rows;
  std::vector<std::string> row;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) {
          ADD_FAILURE() << "unterminated quoted field";
          return rows;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        field += text[i];
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        EXPECT_NE(text[i], '"') << "a bare quote inside an unquoted field";
        EXPECT_NE(text[i], '\n') << "a bare line feed";
        field += text[i++];
      }
    }
    row.push_back(std::move(field));
    field.clear();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    EXPECT_EQ(text.substr(i, 2), "\r\n") << "rows end in CRLF";
    i += 2;
    rows.push_back(std::move(row));
    row.clear();
  }
  return rows;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CsvLog, FieldsWithCommasQuotesBreaksAndAnyTextParseBack) {
  const std::vector<std::string> fields = {
      "plain",      "",         "a,b",        "say \"hi\"",          "\"",       "two\r\nlines",
      "line\nfeed", " padded ", "東京, 大阪", "🛰️ sat \"ntp\"", "1.Google", "-0.000"};
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("東京"), "東京");
  const std::string row = csv_row(fields);
  EXPECT_TRUE(is_valid_utf8(row));
  EXPECT_EQ(parse_csv(row), Rows{fields});
}

TEST(CsvLog, NamesAndTimesInLocalTimeWithTheZone) {
  testing::ScopedTimeZone zone("JST-9");
  // 2026-12-16 05:04:03.0079 UTC is 14:04:03.007 in Tokyo.
  const auto t = LocalDateTime::from_unix_ns(1'797'397'443'007'900'000);
  EXPECT_EQ(csv_log_name(t), "kestrave-20261216-140403.csv");
  EXPECT_EQ(iso8601_millis(t), "2026-12-16T14:04:03.007+09:00");
  // The zone offset is the instant's own, taken when it is made.
  testing::ScopedTimeZone::use("<-0330>+3:30");
  EXPECT_EQ(iso8601_millis(LocalDateTime::from_unix_ns(t.unix_ns())),
            "2026-12-16T01:34:03.007-03:30");
}

class CsvLogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrave-csv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    auto r = Runtime::create();
    ASSERT_TRUE(r.ok());
    runtime_ = std::move(r).value();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path previous_, dir_;
  std::unique_ptr<Runtime> runtime_;
};

// Labels and hosts with commas, quotes, Japanese and emoji: a run's results come
// back from the file field by field, as they were applied.
TEST_F(CsvLogFolder, ARunsResultsParseBackAsApplied) {
  const std::vector<ServerEntry> servers = {{"1.Tokyo, \"east\" 東京", "ntp.東京.example"},
                                            {"2.🛰️", "127.0.0.1:9"}};
  auto c = ServerComparison::create(*runtime_, servers);
  const LocalDateTime now = LocalDateTime::now();
  c->set_csv_logging(true, now);
  ASSERT_TRUE(c->csv_logging()) << c->csv_error();
  EXPECT_EQ(c->csv_path(), csv_log_name(now));
  const Sender<ServerResult> results = c->results_sender();
  results.send({servers[0].label, servers[0].host, ComparisonSample{0.0123456, 0.0201, 2}});
  results.send(
      {servers[1].label, servers[1].host,
       Error("invalid stratum=0 (Kiss-o-Death)").with_kind(make_kiss_error_code(KISS_RATE))});
  c->apply_pending_results();
  // Flushed when applied: readable before logging ends.
  Rows rows = parse_csv(read_file(dir_ / csv_log_name(now)));
  ASSERT_EQ(rows.size(), 3u);
  results.send({servers[0].label, servers[0].host, Error("x").with_kind(QueryFailure::TimedOut)});
  c->apply_pending_results();
  c->set_csv_logging(false);
  EXPECT_FALSE(c->csv_logging());

  rows = parse_csv(read_file(dir_ / csv_log_name(now)));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "label", "host", "status", "offset_ms",
                                               "delay_ms", "stratum"}));
  const std::vector<std::string> rest[] = {
      {servers[0].label, servers[0].host, "ok", "12.346", "20.100", "2"},
      {servers[1].label, servers[1].host, "Kiss-o'-Death RATE", "", "", ""},
      {servers[0].label, servers[0].host, "time-out", "", "", ""}};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(rows[i + 1].size(), 7u);
    EXPECT_EQ(std::vector<std::string>(rows[i + 1].begin() + 1, rows[i + 1].end()), rest[i]);
    // The local time of the result: "2026-12-16T14:04:03.007+09:00".
    EXPECT_EQ(rows[i + 1][0].size(), 29u) << rows[i + 1][0];
    EXPECT_EQ(rows[i + 1][0].substr(0, 4), iso8601_millis(now).substr(0, 4));
  }
  EXPECT_TRUE(is_valid_utf8(read_file(dir_ / csv_log_name(now))));
}

// A folder where the file cannot be created: logging stays off and says why; the
// comparison goes on applying results.
TEST_F(CsvLogFolder, AFolderWithoutRoomForTheFileLeavesLoggingOffAndSaysWhy) {
  auto c = ServerComparison::create(*runtime_, {{"1.A", "a"}});
  // The working directory is gone: nothing can be created in it, whoever runs this.
  std::filesystem::remove(dir_);
  c->set_csv_logging(true);
  EXPECT_FALSE(c->csv_logging());
  EXPECT_TRUE(c->csv_error().starts_with("Log CSV: cannot create kestrave-")) << c->csv_error();
  c->results_sender().send({"1.A", "a", ComparisonSample{0.001, 0.002, 1}});
  c->apply_pending_results();
  EXPECT_TRUE(c->histories().at("1.A").last);
}

// Switched on twice within a second, the log keeps the first file whole.
TEST_F(CsvLogFolder, AnExistingFileIsNeverOverwritten) {
  { std::ofstream("kestrave-20261216-140403.csv") << "kept"; }
  auto log = CsvLog::create("kestrave-20261216-140403.csv");
  ASSERT_FALSE(log.ok());
  EXPECT_EQ(log.error().message(), "cannot create kestrave-20261216-140403.csv");
  EXPECT_EQ(read_file(dir_ / "kestrave-20261216-140403.csv"), "kept");
}

}  // namespace
}  // namespace kestrave
