// Starting libvips on first use and releasing it again.
#include "vips_startup.h"

#include <vips/vips.h>

#include <atomic>
#include <mutex>

#include "vips_warnings.h"

namespace dazo::image {
namespace {

// The libvips interface number (current minus age) of the headers this library is built with.
constexpr int kVipsAbi = VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE;

std::atomic<bool> g_initialized{false};
std::mutex g_init_mutex;

bool start_vips() {
  const int found = vips_version(3) - vips_version(5);
  if (found != kVipsAbi) {
    g_log("VIPS", G_LOG_LEVEL_WARNING, "ABI mismatch");
    g_log("VIPS", G_LOG_LEVEL_WARNING, "library has ABI version %d", found);
    g_log("VIPS", G_LOG_LEVEL_WARNING, "application needs ABI version %d", kVipsAbi);
    vips_error("vips_init", "ABI mismatch");
    return false;
  }
  if (vips_init("dazo-image-native") != 0) return false;
  // After the start: the warnings above still reach the log, and GLib asks this handler before
  // the one libvips installs when VIPS_WARNING is set, so the warnings are still counted.
  route_vips_warnings();
  // libvips' operation cache keys file loads by path and does not notice when the file changes,
  // so a long-running host converting a file it has just rewritten would get the old pixels. Every
  // conversion reads its files afresh instead.
  vips_cache_set_max(0);
  return true;
}

}  // namespace

int ensure_initialized(int concurrency, std::string& error) {
  if (!g_initialized.load()) {
    const std::lock_guard lock(g_init_mutex);
    if (!g_initialized.load()) {
      if (!start_vips()) {
        const char* text = vips_error_buffer();
        error = text != nullptr ? text : "libvips initialization failed";
        vips_error_clear();
        return 2;
      }
      if (concurrency > 0) vips_concurrency_set(concurrency);
      g_initialized.store(true);
      return 0;
    }
  }
  if (concurrency > 0) vips_concurrency_set(concurrency);
  return 0;
}

void release_vips() {
  const std::lock_guard lock(g_init_mutex);
  if (!g_initialized.load()) return;
  // libvips 8.14 cannot start again in the same process once vips_shutdown() has run: its next
  // vips_init() returns at once and the following load crashes on freed tables (vips_cache_drop_all()
  // and vips_thread_shutdown() free tables the next call needs, too). With the operation cache off
  // libvips holds no images between calls, so nothing is left to release but the error text.
  vips_error_clear();
  g_initialized.store(false);
}

}  // namespace dazo::image
