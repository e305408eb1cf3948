// The bridge's status, download counters and last error text.
#include "bridge_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

std::atomic<std::int32_t> dazo_status{static_cast<std::int32_t>(UpdateStatus::idle)};
std::atomic<std::uint64_t> dazo_downloaded{0};
std::atomic<std::uint64_t> dazo_total{0};

namespace {

std::mutex g_error_lock;
std::string g_error;  // guarded by g_error_lock; never cleared, only replaced by the next error

}  // namespace

void dazo_set_status(UpdateStatus status) noexcept { dazo_status.exchange(static_cast<std::int32_t>(status)); }

void dazo_set_error(std::string_view text) noexcept {
  {
    std::lock_guard lock(g_error_lock);
    try {
      g_error.assign(text);
    } catch (...) {
      // Out of memory for the copy: an empty text is better than the previous error's.
      g_error.clear();
    }
  }
  dazo_set_status(UpdateStatus::failed);
}

void dazo_set_error_or(std::string_view description, std::string_view fallback) noexcept {
  dazo_set_error(description.empty() ? fallback : description);
}

void dazo_copy_error(char* buffer, std::size_t size) noexcept {
  if (buffer == nullptr || size == 0) {
    return;
  }
  std::lock_guard lock(g_error_lock);
  const std::size_t length = std::min(size - 1, g_error.size());
  std::memcpy(buffer, g_error.data(), length);
  buffer[length] = '\0';
}
