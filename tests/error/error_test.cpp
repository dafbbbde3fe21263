#include "error/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kestrave {
namespace {

TEST(ErrorTest, ShortDisplayIsTheOuterMessageAndChainPrintsEveryCause) {
  const Error e("DNS解決に失敗: timehost", Error("名前解決失敗", Error::from_errno(ENOENT)));
  EXPECT_EQ(e.message(), "DNS解決に失敗: timehost");
  ASSERT_NE(e.cause(), nullptr);
  ASSERT_NE(e.cause()->cause(), nullptr);
  EXPECT_EQ(e.cause()->cause()->os_code()->value(), ENOENT);
  EXPECT_EQ(e.cause()->cause()->cause(), nullptr);
  EXPECT_EQ(e.chain(), "DNS解決に失敗: timehost: 名前解決失敗: No such file or directory");
}

TEST(ErrorTest, CopiesShareTheirCauses) {
  const Error a("outer", Error("inner"));
  const Error b = a;
  EXPECT_EQ(b.cause(), a.cause());
  EXPECT_FALSE(a.os_code().has_value());
}

TEST(ErrorTest, ResultAndStatusHoldEitherSide) {
  Result<int> good = 7;
  Result<int> bad = Error("nope");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "nope");
  EXPECT_TRUE(Status().ok());
  const Status failed = Error("failed");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "failed");
}

}  // namespace
}  // namespace kestrave
