// The calling thread's last-error text of the C interface, and the guard that turns every
// failure inside an exported function into that text and a failure result.
#pragma once

#include <exception>
#include <new>
#include <utility>

namespace kestro {

inline constexpr const char* kUnknownFailureMessage = "本地图像引擎发生未知错误。";

// The calling thread's 4096-byte buffer, holding a NUL-terminated text.
char* last_error_buffer();
void clear_last_error();
// Copies the text, cut at 4095 bytes.
void set_last_error(const char* text);

// Clears the error text, runs `work` and returns its result; on any exception stores its
// text (or the unknown-failure text for something that is no std::exception) and returns
// `failure`. Nothing escapes.
template <typename Result, typename Work>
Result guarded_call(Result failure, Work&& work) noexcept {
  clear_last_error();
  try {
    return std::forward<Work>(work)();
  } catch (const std::exception& error) {
    set_last_error(error.what());
  } catch (...) {
    set_last_error(kUnknownFailureMessage);
  }
  return failure;
}

}  // namespace kestro
