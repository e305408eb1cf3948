// Tests of the guard around the exported functions.
#include "editor/last_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kestro {
namespace {

TEST(LastError, GuardReportsEveryFailureAndClearsOnSuccess) {
  EXPECT_EQ(guarded_call<int>(0, []() -> int { throw 42; }), 0);
  EXPECT_STREQ(last_error_buffer(), "本地图像引擎发生未知错误。");
  EXPECT_EQ(guarded_call<int>(0, []() -> int { throw std::invalid_argument("bad"); }), 0);
  EXPECT_STREQ(last_error_buffer(), "bad");
  EXPECT_EQ(guarded_call<int>(0, [] { return 7; }), 7);
  EXPECT_STREQ(last_error_buffer(), "");
}

TEST(LastError, LongMessagesAreCutAt4095Bytes) {
  const std::string long_text(5000, 'x');
  guarded_call<int>(0, [&]() -> int { throw std::runtime_error(long_text); });
  EXPECT_EQ(std::string(last_error_buffer()), long_text.substr(0, 4095));
}

}  // namespace
}  // namespace kestro
