// The CSV run log: the file format, and a comparison that logs what it applies.

#include "compare/csv_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "compare/server_comparison.h"
#include "compare_page/comparison_page.h"
#include "ntp/query_failure.h"
#include "support/fake_frame.h"
#include "support/gui_driver.h"
#include "support/time_zone.h"
#include "text/utf8.h"
#include "ui/panels.h"
#include "ui/theme.h"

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
  // A synchronised stratum 2 server: root distance (20.1 + 0.5)/2 + 0.25 ms.
  ComparisonSample ok{.offset_s = 0.0123456, .delay_s = 0.0201, .stratum = 2};
  ok.server.root_delay_s = 0.0005;
  ok.server.root_dispersion_s = 0.00025;
  ok.server.reference_id = {192, 0, 2, 1};
  ok.server_transmit = WallClock::now();
  ok.server.reference_time = ok.server_transmit - std::chrono::seconds(30);
  ok.server.precision = -30;  // a nanosecond: below the figures written
  results.send({servers[0].label, servers[0].host, ok, 1});
  results.send(
      {servers[1].label, servers[1].host,
       Error("invalid stratum=0 (Kiss-o-Death)").with_kind(make_kiss_error_code(KISS_RATE)), 1});
  c->apply_pending_results();
  // Flushed when applied: readable before logging ends.
  Rows rows = parse_csv(read_file(dir_ / csv_log_name(now)));
  ASSERT_EQ(rows.size(), 3u);
  results.send(
      {servers[0].label, servers[0].host, Error("x").with_kind(QueryFailure::TimedOut), 1});
  c->apply_pending_results();
  c->set_csv_logging(false);
  EXPECT_FALSE(c->csv_logging());

  rows = parse_csv(read_file(dir_ / csv_log_name(now)));
  ASSERT_EQ(rows.size(), 4u);
  // The columns of older logs first, unchanged; the verdict's after them.
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"time", "label", "host", "status", "offset_ms", "delay_ms",
                                      "stratum", "verdict", "root_delay_ms", "root_dispersion_ms",
                                      "root_distance_ms", "leap", "reference_id"}));
  // Each row has its server's verdict with that result applied.
  const std::vector<std::string> rest[] = {
      {servers[0].label, servers[0].host, "ok", "12.346", "20.100", "2", "Trusted", "0.500",
       "0.250", "10.550", "0", "192.0.2.1"},
      {servers[1].label, servers[1].host, "Kiss-o'-Death RATE", "", "", "", "LOST", "", "", "", "",
       ""},
      {servers[0].label, servers[0].host, "time-out", "", "", "", "LOST", "", "", "", "", ""}};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(rows[i + 1].size(), 13u);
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

// CsvLog::create never replaces a file that is there.
TEST_F(CsvLogFolder, AnExistingFileIsNeverOverwritten) {
  { std::ofstream("kestrave-20261216-140403.csv") << "kept"; }
  auto log = CsvLog::create("kestrave-20261216-140403.csv");
  ASSERT_FALSE(log.ok());
  EXPECT_EQ(log.error().message(), "cannot create kestrave-20261216-140403.csv");
  EXPECT_EQ(read_file(dir_ / "kestrave-20261216-140403.csv"), "kept");
}

// Switched on again within the same second, the log starts the next free name;
// every earlier file, whoever made it, stays as it was.
TEST_F(CsvLogFolder, SwitchedOnAgainWithinASecondItStartsTheNextFreeName) {
  testing::ScopedTimeZone zone("JST-9");
  const auto now = LocalDateTime::from_unix_ns(1'797'397'443'007'900'000);
  { std::ofstream("kestrave-20261216-140403-2.csv") << "kept"; }
  auto c = ServerComparison::create(*runtime_, {{"1.A", "a"}});
  const char* const expected[] = {"kestrave-20261216-140403.csv", "kestrave-20261216-140403-3.csv",
                                  "kestrave-20261216-140403-4.csv"};
  for (const char* name : expected) {
    c->set_csv_logging(true, now);
    ASSERT_TRUE(c->csv_logging()) << c->csv_error();
    EXPECT_EQ(c->csv_path(), name);
    c->results_sender().send({"1.A", "a", ComparisonSample{0.001, 0.002, 1}});
    c->apply_pending_results();
    c->set_csv_logging(false);
  }
  EXPECT_EQ(read_file(dir_ / "kestrave-20261216-140403-2.csv"), "kept");
  for (const char* name : expected) {
    const Rows rows = parse_csv(read_file(dir_ / name));
    ASSERT_EQ(rows.size(), 2u) << name << ": the header and its own row";
    EXPECT_EQ(rows[1][1], "1.A") << name;
  }
}

// Folders the log cannot be written to, made by mounting over a temporary folder:
// read-only, or a disk of one page. The mounts happen in a mount namespace of
// this process's own, so nobody else sees them, and they stop root too, whom
// permission bits would not.
class CsvLogMountedFolder : public ::testing::Test {
 protected:
  enum class Kind { ReadOnly, FullDisk, OnePageDisk };

  void SetUp() override {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
    }
    previous_ = std::filesystem::current_path();
    harness_ = testing::make_harness();
    ASSERT_NE(harness_, nullptr);
    auto r = Runtime::create();
    ASSERT_TRUE(r.ok());
    runtime_ = std::move(r).value();
  }
  void TearDown() override { leave(); }

  // A fresh folder of `kind`, the working directory until the next one.
  void enter(Kind kind) {
    leave();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrave-csv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const char* where = dir_.c_str();
    if (kind == Kind::ReadOnly) {
      ASSERT_EQ(::mount(where, where, nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
      mounted_ = true;
      ASSERT_EQ(::mount(nullptr, where, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
          << std::strerror(errno);
    } else {
      ASSERT_EQ(::mount("tmpfs", where, "tmpfs", 0, "size=4k"), 0) << std::strerror(errno);
      mounted_ = true;
    }
    // Entered after mounting: a directory entered before shows what lies under the mount.
    std::filesystem::current_path(dir_);
    if (kind == Kind::FullDisk) {
      std::ofstream("filler") << std::string(8192, 'x');
      ASSERT_EQ(std::filesystem::file_size("filler"), 4096u);
    }
  }
  void leave() {
    if (dir_.empty()) return;
    std::filesystem::current_path(previous_);
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    mounted_ = false;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }

  std::filesystem::path previous_, dir_;
  bool mounted_ = false;
  std::unique_ptr<harness::ImGuiHarness> harness_;
  std::unique_ptr<Runtime> runtime_;
  testing::FakeFrame frame_;
  DisplayFlags flags_;
};

// A log that cannot be created, or whose disk fills while it runs: the checkbox
// turns off, a red line under the control row says why, and the page goes on
// applying results.
TEST_F(CsvLogMountedFolder, AFolderThatTakesNoLogTurnsTheCheckboxOffWithTheReason) {
  struct Case {
    const char* what;
    Kind folder;
    bool starts;  // the header fits, a later write fails
    const char* reason;
    int error;
  };
  const Case cases[] = {
      {"read-only folder", Kind::ReadOnly, false, "Log CSV: cannot create kestrave-", EROFS},
      {"full disk", Kind::FullDisk, false, "Log CSV: cannot write kestrave-", ENOSPC},
      {"disk fills while logging", Kind::OnePageDisk, true, "Log CSV: cannot write kestrave-",
       ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(enter(c.folder));
    auto comparison = ServerComparison::create(*runtime_, {{"1.A", "a"}});
    ComparisonPage view(*comparison);
    testing::GuiDriver page(*harness_, [&] {
      ui::PanelLayout layout;
      view.show(frame_, layout, flags_, harness_->fonts().monospace());
    });
    page.settle();
    page.click("Log CSV");
    page.settle();
    EXPECT_EQ(comparison->csv_logging(), c.starts) << comparison->csv_error();
    if (c.starts) {
      EXPECT_TRUE(page.shows(comparison->csv_path()));
      // More rows than the disk holds, in one batch.
      for (int n = 0; n < 200; ++n) {
        comparison->results_sender().send({"1.A", "a", ComparisonSample{0.001 * n, 0.002, 1}});
      }
      page.settle();
      EXPECT_FALSE(comparison->csv_logging());
    }
    const std::string reason = comparison->csv_error();
    EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
    EXPECT_TRUE(reason.ends_with(std::strerror(c.error))) << reason;
    const harness::TextRun* line = page.run_containing(reason);
    ASSERT_NE(line, nullptr) << reason;
    EXPECT_EQ(line->colour, COMPARE_LOST);
    const harness::TextRun* checkbox = page.find("Log CSV");
    ASSERT_NE(checkbox, nullptr);
    EXPECT_GE(line->min.y, checkbox->max.y) << "under the control row";
    for (const harness::TextRun& run : page.runs) {
      if (run.text.find(".csv") != std::string::npos) {
        EXPECT_EQ(run.text, reason) << "no path beside the checkbox";
      }
    }
    // The page still applies and shows results.
    comparison->results_sender().send({"1.A", "a", ComparisonSample{0.0421, 0.002, 1}, 1});
    page.settle();
    EXPECT_TRUE(page.shows("Offset: +42.100 ms (computer behind)"));
    // No file is left that holds not even its header.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_GT(entry.file_size(), CsvLog::HEADER.size()) << entry.path();
    }
  }
}

}  // namespace
}  // namespace kestrave
