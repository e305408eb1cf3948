// Tests of the guard around the exported functions.
#include "editor/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestro {
namespace {

// The first argument is the fallback returned when the callable throws. 42 is not a std::exception
// and has no text of its own, so it gets the general message, while invalid_argument passes on its
// what().
TEST(LastError, GuardReportsEveryFailureAndClearsOnSuccess) {
  EXPECT_EQ(guarded_call<int>(0, []() -> int { throw 42; }), 0);
  EXPECT_STREQ(last_error_buffer(), "本地图像引擎发生未知错误。");
  EXPECT_EQ(guarded_call<int>(0, []() -> int { throw std::invalid_argument("bad"); }), 0);
  EXPECT_STREQ(last_error_buffer(), "bad");
  // Success must also empty the buffer, which still holds "bad" from the call before.
  EXPECT_EQ(guarded_call<int>(0, [] { return 7; }), 7);
  EXPECT_STREQ(last_error_buffer(), "");
}

TEST(LastError, ResourceExhaustionIsReportedAsSuch) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string message;
  };
  const Case cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, "内存不足，无法完成此操作。"},
      {"array allocation", [] { throw std::bad_array_new_length(); }, "内存不足，无法完成此操作。"},
      {"no thread",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "系统资源不足（内存或线程数已达上限），无法启动工作线程。"},
      {"no memory for a thread",
       [] { throw std::system_error(ENOMEM, std::system_category()); },
       "系统资源不足（内存或线程数已达上限），无法启动工作线程。"},
      // Other system errors keep their own text.
      {"other system error",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), "lock"); },
       std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur), "lock").what()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The callable would return 1 if its fault did not throw, so a result of 0 can only be the
    // fallback.
    EXPECT_EQ(guarded_call<int>(0, [&]() -> int {
                c.fault();
                return 1;
              }),
              0);
    EXPECT_EQ(std::string(last_error_buffer()), c.message);
  }
}

TEST(LastError, LongMessagesAreCutAt4095Bytes) {
  // 5000 bytes is past the limit, so the first 4095 must survive and the other 905 are dropped
  // without an error.
  const std::string long_text(5000, 'x');
  guarded_call<int>(0, [&]() -> int { throw std::runtime_error(long_text); });
  EXPECT_EQ(std::string(last_error_buffer()), long_text.substr(0, 4095));
}

}  // namespace
}  // namespace kestro
