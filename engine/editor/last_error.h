// The calling thread's last-error text of the C interface, and the guard that turns every
// failure inside an exported function into that text and a failure result.
#pragma once

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace kestro {

inline constexpr const char* kUnknownFailureMessage = "本地图像引擎发生未知错误。";
// An allocation failed (std::bad_alloc).
inline constexpr const char* kOutOfMemoryMessage = "内存不足，无法完成此操作。";
// A worker thread could not be started: the system refused it for want of memory or of
// threads (std::system_error with EAGAIN or ENOMEM, whose own text is "Resource temporarily
// unavailable").
inline constexpr const char* kNoWorkerThreadMessage =
    "系统资源不足（内存或线程数已达上限），无法启动工作线程。";

// The calling thread's 4096-byte buffer, holding a NUL-terminated text.
char* last_error_buffer();
void clear_last_error();
// Copies the text, cut at 4095 bytes.
void set_last_error(const char* text);

// Clears the error text, runs `work` and returns its result; on any exception stores its
// text (the out-of-memory and no-worker-thread texts above in place of the standard
// library's, the unknown-failure text for something that is no std::exception) and
// returns `failure`. Nothing escapes.
template <typename Result, typename Work>
Result guarded_call(Result failure, Work&& work) noexcept {
  clear_last_error();
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    set_last_error(kOutOfMemoryMessage);
  } catch (const std::system_error& error) {
    const int code = error.code().value();
    const bool exhausted = error.code().category() == std::system_category() ||
                           error.code().category() == std::generic_category();
    set_last_error(exhausted && (code == EAGAIN || code == ENOMEM) ? kNoWorkerThreadMessage
                                                                    : error.what());
  } catch (const std::exception& error) {
    set_last_error(error.what());
  } catch (...) {
    set_last_error(kUnknownFailureMessage);
  }
  return failure;
}

}  // namespace kestro
