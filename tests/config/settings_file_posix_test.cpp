// The settings file on what only POSIX systems give a test: links, FIFOs,
// devices, /proc, file size limits, a removed working directory and names
// that are not UTF-8.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "config/settings_file.h"
#include "config/settings_loading.h"
#include "config/temp_working_dir.h"

namespace kestrave {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class SettingsFilePosix : public TempWorkingDir {};

TEST_F(SettingsFilePosix, CannotCreateReportsThePathAndTheSystemError) {
  struct Case {
    const char* what;
    const char* target;
    int errnum;
  } cases[] = {
      {"dangling link into a missing directory", "missing/settings.txt", ENOENT},
      {"link to itself", "settings.txt", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.target, "settings.txt");
    EXPECT_FALSE(settings_file_path());
    const Status status = ensure_settings_file();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(),
              (fs::current_path() / "settings.txt").string() + " を作成できません");
    EXPECT_EQ(os_cause(status.error()), c.errnum);
    EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
    EXPECT_EQ(load(true), Loaded("settings.txt が見つかりません"));
    fs::remove("settings.txt");
  }
}

TEST_F(SettingsFilePosix, DefaultsWrittenThroughALinkIntoAnExistingDirectory) {
  fs::create_directory("shared");
  fs::create_symlink("shared/settings.txt", "settings.txt");
  ASSERT_TRUE(ensure_settings_file().ok());
  EXPECT_TRUE(fs::is_symlink("settings.txt"));
  EXPECT_EQ(read_file("shared/settings.txt"), DEFAULTS);
}

TEST_F(SettingsFilePosix, FailedWriteLeavesNoHalfWrittenFile) {
  // A file size limit makes the write fail part way, with EFBIG instead of
  // the signal once SIGXFSZ is ignored.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status status = ensure_settings_file();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(),
            (fs::current_path() / "settings.txt").string() + " を作成できません");
  EXPECT_EQ(os_cause(status.error()), EFBIG);
  EXPECT_FALSE(fs::exists("settings.txt"));
  // The next start writes the defaults in full.
  ASSERT_TRUE(ensure_settings_file().ok());
  EXPECT_EQ(read_file("settings.txt"), DEFAULTS);
}

TEST_F(SettingsFilePosix, RemovedWorkingDirectory) {
  fs::remove(dir());
  EXPECT_FALSE(settings_file_path());
  const Status status = ensure_settings_file();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "カレントディレクトリ取得失敗");
  EXPECT_EQ(os_cause(status.error()), ENOENT);
  EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
  EXPECT_EQ(load(true), Loaded("settings.txt が見つかりません"));
  EXPECT_EQ(load(false), Loaded("settings.txt が見つかりません"));
}

TEST_F(SettingsFilePosix, PathThatIsNotUtf8IsShownWithReplacementCharacters) {
  const fs::path odd = dir() / "caf\xE9";  // Latin-1 "café"
  fs::create_directories(odd / "settings.txt");
  fs::current_path(odd);
  const auto list = load_server_list(false);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().message(),
            fs::current_path().parent_path().string() + "/caf\uFFFD/settings.txt を開けません");
}

// What is not a regular file is an error of its own, found without opening
// it for reading: nothing blocks or reads for ever.
TEST_F(SettingsFilePosix, NotARegularFile) {
  const std::string NOT_REGULAR = "settings.txt is not a regular file";
  alarm(30);  // a hang fails the test instead of stalling the run
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const int idle_writer = ::open("fifo", O_RDWR | O_NONBLOCK);
  ASSERT_GE(idle_writer, 0);
  for (const char* target : {"fifo", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(target);
    fs::create_symlink(target, "settings.txt");
    EXPECT_TRUE(ensure_settings_file().ok());  // something is there: left alone
    EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
    EXPECT_EQ(load(true), Loaded(NOT_REGULAR));
    EXPECT_EQ(load(false), Loaded(NOT_REGULAR));
    fs::remove("settings.txt");
  }
  ::close(idle_writer);
  // A FIFO without a writer, by the name itself.
  ASSERT_EQ(mkfifo("settings.txt", 0600), 0);
  EXPECT_EQ(load(true), Loaded(NOT_REGULAR));
  alarm(0);
}

// A file that fails to read keeps failing: the level must give up rather than
// skip the failed line and try again forever, and the list reports the error.
TEST_F(SettingsFilePosix, ReadErrorIsReportedAndDoesNotLoop) {
  fs::create_symlink("/proc/self/mem", "settings.txt");
  alarm(30);
  EXPECT_EQ(load_performance_level(), PerformanceLevel::Low);
  const auto list = load_server_list(true);
  alarm(0);
  ASSERT_FALSE(list.ok());
  ASSERT_TRUE(list.error().os_code());  // the read error itself, no message added
  EXPECT_EQ(list.error().os_code()->value(), EIO);
  EXPECT_EQ(list.error().message(), std::error_code(EIO, std::system_category()).message());
}

// A file named on a command line: the same rules and errors, naming that file.
TEST_F(SettingsFilePosix, ListFromANamedFile) {
  write_file("watch.txt", "1.One:127.0.0.1:1230\nsystem:system\n");
  const auto list = load_server_list_from("watch.txt", false);
  ASSERT_TRUE(list.ok()) << list.error().chain();
  EXPECT_EQ(list.value(), (std::vector<ServerEntry>{{"1.One", "127.0.0.1:1230"}}));

  const auto missing = load_server_list_from("absent.txt", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "absent.txt を開けません");
  EXPECT_EQ(os_cause(missing.error()), ENOENT);

  ASSERT_EQ(mkfifo("fifo.txt", 0600), 0);
  const auto fifo = load_server_list_from("fifo.txt", false);
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error().message(), "fifo.txt is not a regular file");

  write_file("empty.txt", "");
  const auto empty = load_server_list_from("empty.txt", false);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "設定ファイルが空です");
}

}  // namespace
}  // namespace kestrave
