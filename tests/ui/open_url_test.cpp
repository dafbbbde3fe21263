#include "ui/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kestrave::ui {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH that writes down the arguments it got, one
// per line after their count.
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kestrave-open-url-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
    record_ = dir_ / "args";
    std::ofstream script(dir_ / "xdg-open");
    script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
           << (dir_ / "args.tmp").string() << "\"\nmv \"" << (dir_ / "args.tmp").string()
           << "\" \"" << record_.string() << "\"\n";
    script.close();
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // What the opener wrote, once it has run (generous: CI may be slow).
  std::string recorded() {
    for (int i = 0; i < 200 && !fs::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  fs::path record_;
  std::string saved_path_;
};

TEST_F(OpenUrlTest, TheUrlIsOneArgumentThatNoShellInterprets) {
  const std::string tricky = "https://example.invalid/a b?x=1&y=$(touch pwned);`id` 'q' \"d\"";
  ASSERT_TRUE(open_url(tricky));
  EXPECT_EQ(recorded(), "1\n" + tricky + "\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(OpenUrlTest, ReturnsWithoutWaitingForTheBrowser) {
  // An opener that stays a while (like a browser started in the foreground).
  {
    std::ofstream script(dir_ / "xdg-open");
    // Its own output away from the test's, or ctest would wait for it.
    // The record appears whole (written aside, then renamed), as recorded() expects.
    script << "#!/bin/sh\nexec >/dev/null 2>&1 </dev/null\necho started > \""
           << (dir_ / "args.tmp").string() << "\"\nmv \"" << (dir_ / "args.tmp").string()
           << "\" \"" << record_.string() << "\"\nsleep 20\n";
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(open_url("https://example.invalid/"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(recorded(), "started\n");  // it did run, and is still running
}

}  // namespace
}  // namespace kestrave::ui
