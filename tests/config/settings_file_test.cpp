#include "config/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "config/settings_loading.h"
#include "config/temp_working_dir.h"

namespace kestrave {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string EMPTY = "設定ファイルが空です";
const std::string NOT_UTF8 = "stream did not contain valid UTF-8";

// ---------------------------------------------------------------------------
// The reading rules, one settings.txt per case, read by all three readers.

struct FileCase {
  const char* name;
  std::string contents;
  PerformanceLevel level;
  Loaded with_system;     // load_server_list(true)
  Loaded without_system;  // load_server_list(false)
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsFileRules : public TempWorkingDir, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileRules, ReadersAgreeWithTheRules) {
  const FileCase& c = GetParam();
  write_file("settings.txt", c.contents);
  // The status of ensure_settings_file is irrelevant here; an existing file
  // must come through it untouched.
  EXPECT_TRUE(ensure_settings_file().ok());
  EXPECT_EQ(read_file("settings.txt"), c.contents);

  EXPECT_EQ(load_performance_level(), c.level);
  EXPECT_EQ(load(true), c.with_system);
  EXPECT_EQ(load(false), c.without_system);
}

const Entries DEFAULT_COMPARISON_LIST = {{"1.Google", "time.google.com"},
                                         {"2.Cloudflare", "time.cloudflare.com"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileRules,
    ::testing::Values(
        FileCase{"DefaultContents", std::string(DEFAULTS), PerformanceLevel::Low,
                 Entries{{"0.system", "system"},
                         {"1.Google", "time.google.com"},
                         {"2.Cloudflare", "time.cloudflare.com"}},
                 DEFAULT_COMPARISON_LIST},
        FileCase{"EmptyFile", "", PerformanceLevel::Low, EMPTY, EMPTY},
        FileCase{"OnlyCommentsAndPerformanceLines",
                 "# servers\n\n   \n\t\r\nperformance:MAX\nPERFORMANCE:low\n",
                 PerformanceLevel::Max, EMPTY, EMPTY},
        FileCase{"PerformanceLowerCaseMax", "performance:max\nA:x\n", PerformanceLevel::Max,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceSpacesAroundColon", "PERFORMANCE : Max\nA:x\n", PerformanceLevel::Max,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceUpperCaseMax", "performance:MAX\nA:x\n", PerformanceLevel::Max,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceMaximumIsLow", "performance:MAXIMUM\nA:x\n", PerformanceLevel::Low,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceEmptyIsLow", "performance:\nA:x\n", PerformanceLevel::Low,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceHighIsLow", "performance:high\nA:x\n", PerformanceLevel::Low,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceValueWithColonIsLowAndNoServer", "performance:max:1\nA:x\n",
                 PerformanceLevel::Low, Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"OnlyTheFirstPerformanceLineCounts", "A:x\nperformance:low\nperformance:max\n",
                 PerformanceLevel::Low, Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceTrimmedByUnicodeSpace",
                 "\u3000performance\u00A0:\u2003max\u205F\nA:x\n", PerformanceLevel::Max,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"PerformanceFullWidthMaxIsLow", "performance:\uFF4D\uFF41\uFF58\nA:x\n",
                 PerformanceLevel::Low, Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        // "(base)" is removed from server lines only, after the performance test.
        FileCase{"BaseMarkerDoesNotMakeAPerformanceLine", "perf(base)ormance:max\n",
                 PerformanceLevel::Low, Entries{{"performance", "max"}},
                 Entries{{"performance", "max"}}},
        FileCase{"PerformanceWithoutColonIsAServer", "performance\n", PerformanceLevel::Low,
                 Entries{{"performance", "performance"}}, Entries{{"performance", "performance"}}},
        FileCase{"CommentsAndHashInsideALine", "  # note\n\u3000#x\ntimehost # backup\nLab:#x\n",
                 PerformanceLevel::Low,
                 Entries{{"timehost # backup", "timehost # backup"}, {"Lab", "#x"}},
                 Entries{{"timehost # backup", "timehost # backup"}, {"Lab", "#x"}}},
        FileCase{"LabelHostAndPorts",
                 "Office:timehost:123\ntimehost:123\ntimehost\nLab:00123\n: x\n",
                 PerformanceLevel::Low,
                 Entries{{"Office", "timehost:123"},
                         {"timehost:123", "timehost:123"},
                         {"timehost", "timehost"},
                         {"Lab:00123", "Lab:00123"},
                         {": x", ": x"}},
                 Entries{{"Office", "timehost:123"},
                         {"timehost:123", "timehost:123"},
                         {"timehost", "timehost"},
                         {"Lab:00123", "Lab:00123"},
                         {": x", ": x"}}},
        // An NTS server keeps "nts://" and its key-exchange port in the host; without
        // a label the scheme's colon would split the line.
        FileCase{"NtsServersNeedALabel",
                 "Cloudflare NTS:nts://time.example\nLab:nts://[::1]:4460\nnts://time.example\n",
                 PerformanceLevel::Low,
                 Entries{{"Cloudflare NTS", "nts://time.example"},
                         {"Lab", "nts://[::1]:4460"},
                         {"nts", "//time.example"}},
                 Entries{{"Cloudflare NTS", "nts://time.example"},
                         {"Lab", "nts://[::1]:4460"},
                         {"nts", "//time.example"}}},
        FileCase{"EmptyHostAndLoneColon", "Office:\n:\n", PerformanceLevel::Low,
                 Entries{{"Office", ""}, {":", ":"}}, Entries{{"Office", ""}, {":", ":"}}},
        FileCase{
            "BaseMarkersRemoved",
            "1.Google (BASE):timehost\n(ba(base)se)\nNICT:ntp.(Base)nict.jp\n(base)# x\n",
            PerformanceLevel::Low,
            Entries{{"1.Google", "timehost"}, {"", ""}, {"NICT", "ntp.nict.jp"}, {"# x", "# x"}},
            Entries{{"1.Google", "timehost"}, {"", ""}, {"NICT", "ntp.nict.jp"}, {"# x", "# x"}}},
        FileCase{"SystemEntriesOnlyWithIncludeSystem",
                 "Lab:SYSTEM\nSystem\nB:x\nLab:y\nSystem:z\n:system\n", PerformanceLevel::Low,
                 Entries{{"Lab", "y"}, {"System", "z"}, {"B", "x"}, {"", "system"}},
                 Entries{{"B", "x"}, {"Lab", "y"}, {"System", "z"}}},
        FileCase{"SystemHostAsWritten", "Lab : sYsTeM\n", PerformanceLevel::Low,
                 Entries{{"Lab", "sYsTeM"}}, EMPTY},
        FileCase{"DroppedSystemLineLeavesEarlierEntryAlone", "Lab:x\nLab:system\n",
                 PerformanceLevel::Low, Entries{{"Lab", "system"}}, Entries{{"Lab", "x"}}},
        // A repeated bare "System" updates the entry labelled exactly "System",
        // never the server labelled "SYSTEM".
        FileCase{"RepeatedBareSystemUpdatesItsOwnEntry", "SYSTEM:ntp.example\nSystem\nSystem\n",
                 PerformanceLevel::Low, Entries{{"SYSTEM", "ntp.example"}, {"System", "System"}},
                 Entries{{"SYSTEM", "ntp.example"}}},
        FileCase{"DuplicateLabelKeepsItsPlace", "A:one\nB:x\nA:two\na:three\n",
                 PerformanceLevel::Low, Entries{{"A", "two"}, {"B", "x"}, {"a", "three"}},
                 Entries{{"A", "two"}, {"B", "x"}, {"a", "three"}}},
        FileCase{"DuplicateWholeLineAndEmptyLabels", "t\nt\n(base)\n:\n(base)\nx:\n",
                 PerformanceLevel::Low, Entries{{"t", "t"}, {"", ""}, {":", ":"}, {"x", ""}},
                 Entries{{"t", "t"}, {"", ""}, {":", ":"}, {"x", ""}}},
        FileCase{"Ipv6AddressSplitsAtFirstColon", "2001:db8::1\n", PerformanceLevel::Low,
                 Entries{{"2001", "db8::1"}}, Entries{{"2001", "db8::1"}}},
        FileCase{"ByteOrderMarkIsPartOfTheFirstLine", "\xEF\xBB\xBFperformance:LOW\nA:x\n",
                 PerformanceLevel::Low, Entries{{"\uFEFFperformance", "LOW"}, {"A", "x"}},
                 Entries{{"\uFEFFperformance", "LOW"}, {"A", "x"}}},
        FileCase{"ByteOrderMarkHidesMax", "\xEF\xBB\xBFperformance:max\n", PerformanceLevel::Low,
                 Entries{{"\uFEFFperformance", "max"}}, Entries{{"\uFEFFperformance", "max"}}},
        FileCase{"UnicodeWhiteSpaceTrimmed",
                 "\u3000A\u00A0:\u2028host\u0085\n\u200BB:x\u200B\n\u1680\u202F\u2029\n",
                 PerformanceLevel::Low, Entries{{"A", "host"}, {"\u200BB", "x\u200B"}},
                 Entries{{"A", "host"}, {"\u200BB", "x\u200B"}}},
        FileCase{"CrLfLineEndsAndInnerCarriageReturn", "performance:max\r\nA:x\r\nB:y\rz\r\n",
                 PerformanceLevel::Max, Entries{{"A", "x"}, {"B", "y\rz"}},
                 Entries{{"A", "x"}, {"B", "y\rz"}}},
        FileCase{"NoFinalNewline", "A:x\nperformance:max", PerformanceLevel::Max,
                 Entries{{"A", "x"}}, Entries{{"A", "x"}}},
        FileCase{"NoFinalNewlineOnServerLine", "B:y\r", PerformanceLevel::Low, Entries{{"B", "y"}},
                 Entries{{"B", "y"}}},
        FileCase{"InvalidUtf8FailsTheListButNotTheLevel",
                 "A:x\nperformance:low\xC0\x80\nB:\xFF\nperformance:max\n", PerformanceLevel::Max,
                 NOT_UTF8, NOT_UTF8},
        FileCase{"SurrogateIsNotUtf8", "A:x\n\xED\xA0\x80\n", PerformanceLevel::Low, NOT_UTF8,
                 NOT_UTF8},
        FileCase{"TruncatedSequenceAtEndOfFile", "A:x\nB:\xE3\x81", PerformanceLevel::Low, NOT_UTF8,
                 NOT_UTF8}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Creating the file and the file system around it.

class SettingsFile : public TempWorkingDir {};

TEST_F(SettingsFile, MissingFileIsCreatedWithTheDefaultLines) {
  EXPECT_FALSE(settings_file_path());
  ASSERT_TRUE(ensure_settings_file().ok());
  EXPECT_EQ(read_file(dir() / "settings.txt"), DEFAULTS);
  EXPECT_EQ(settings_file_path(), fs::current_path() / "settings.txt");
  EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
  EXPECT_EQ(load(true), Loaded(Entries{{"0.system", "system"},
                                       {"1.Google", "time.google.com"},
                                       {"2.Cloudflare", "time.cloudflare.com"}}));
  EXPECT_EQ(load(false), Loaded(DEFAULT_COMPARISON_LIST));
}

TEST_F(SettingsFile, NoFileMeansLowAndNotFound) {
  EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
  EXPECT_EQ(load(true), Loaded("settings.txt が見つかりません"));
  EXPECT_FALSE(fs::exists("settings.txt"));  // only ensure_settings_file creates it
}

TEST_F(SettingsFile, ExistingFileIsNeverRewritten) {
  for (std::string_view contents : {std::string_view(""), std::string_view("\xFF\xFE garbage")}) {
    write_file("settings.txt", contents);
    ASSERT_TRUE(ensure_settings_file().ok());
    EXPECT_EQ(read_file("settings.txt"), contents);
  }
}

TEST_F(SettingsFile, DirectoryNamedSettingsCannotBeOpened) {
  fs::create_directory("settings.txt");
  EXPECT_TRUE(ensure_settings_file().ok());  // something is there: left alone
  EXPECT_TRUE(fs::is_directory("settings.txt"));
  EXPECT_EQ(settings_file_path(), fs::current_path() / "settings.txt");
  EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
  const auto list = load_server_list(true);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().message(),
            (fs::current_path() / "settings.txt").string() + " を開けません");
  EXPECT_EQ(os_cause(list.error()), EISDIR);
}

// A file of at most 1 MiB with lines of at most 64 KiB is read in full; one
// byte more in the file or in a line makes it too large for every reader.
TEST_F(SettingsFile, SizeLimits) {
  const std::string TOO_LARGE = "settings.txt is too large";
  constexpr std::size_t LINE = 64 * 1024;
  constexpr std::size_t FILE_LIMIT = 1024 * 1024;
  const std::string tail = "Late (base): host\nperformance:max";
  // Comment lines of LINE bytes with CR LF ends, then `tail`, `file` bytes in all.
  auto comments_then_tail = [&](std::size_t file) {
    const std::string comment = "#" + std::string(LINE - 1, 'c') + "\r\n";
    std::string contents;
    while (contents.size() + comment.size() + tail.size() <= file) contents += comment;
    contents += "#" + std::string(file - contents.size() - tail.size() - 2, 'c') + "\n";
    return contents + tail;
  };
  struct Case {
    const char* what;
    std::string contents;
    bool fits;
  } cases[] = {
      {"1 MiB with the longest lines", comments_then_tail(FILE_LIMIT), true},
      {"1 MiB and one byte", comments_then_tail(FILE_LIMIT + 1), false},
      {"2 MiB of server lines",
       [] {
         std::string s;
         for (int i = 0; s.size() < 2 * FILE_LIMIT; ++i)
           s += "server-" + std::to_string(i) + ":h\n";
         return s;
       }(),
       false},
      {"a line one byte too long", "Long:" + std::string(LINE - 4, 'h') + "\n" + tail, false},
      {"one 100 KiB line", "Long:" + std::string(100 * 1024, 'h'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("settings.txt", c.contents);
    if (c.fits) {
      ASSERT_EQ(c.contents.size(), FILE_LIMIT);
      EXPECT_EQ(load_performance_level(), PerformanceLevel::Max);
      EXPECT_EQ(load(false), Loaded(Entries{{"Late", "host"}}));
    } else {
      EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
      EXPECT_EQ(load(true), Loaded(TOO_LARGE));
      EXPECT_EQ(load(false), Loaded(TOO_LARGE));
    }
  }
}

// Many short lines: labels stay unique and in place without slowing down
// with the length of the list.
TEST_F(SettingsFile, ManyServerLines) {
  constexpr int LABELS = 20'000;  // about 730 KB
  {
    std::ofstream out("settings.txt", std::ios::binary);
    for (int i = 0; i < LABELS; ++i) out << "server-" << i << ":first-" << i << "\n";
    for (int i = LABELS - 1; i >= 0; i -= 2) out << "server-" << i << ":second-" << i << "\n";
    ASSERT_TRUE(out.good());
  }
  const auto list = load_server_list(true);
  ASSERT_TRUE(list.ok()) << list.error().message();
  ASSERT_EQ(list.value().size(), std::size_t{LABELS});
  for (int i : {0, 1, 2, 3, LABELS - 2, LABELS - 1}) {
    const std::string expected_host = (i % 2 == 1 ? "second-" : "first-") + std::to_string(i);
    EXPECT_EQ(list.value()[i], (ServerEntry{"server-" + std::to_string(i), expected_host}));
  }
}

TEST_F(SettingsFile, LongestLine) {
  const std::string host(64 * 1024 - 15, 'h');  // the line is 64 KiB exactly
  write_file("settings.txt", "\u3000 Long : " + host + " \u3000");
  EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
  EXPECT_EQ(load(true), Loaded(Entries{{"Long", host}}));
}

TEST(IsSystemHost, AnyAsciiCaseOfSystemOnly) {
  EXPECT_TRUE(is_system_host("system"));
  EXPECT_TRUE(is_system_host("SyStEm"));
  EXPECT_FALSE(is_system_host(" system"));
  EXPECT_FALSE(is_system_host("systems"));
  EXPECT_FALSE(is_system_host("\uFF53ystem"));
  EXPECT_FALSE(is_system_host(""));
}

}  // namespace
}  // namespace kestrave
