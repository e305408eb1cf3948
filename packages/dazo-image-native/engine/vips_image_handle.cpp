// Ownership of libvips images and the conversion of libvips failures into errors.
#include "vips_image_handle.h"

#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string_view>

namespace dazo::image {
namespace {

// Conversions running in this process.
std::atomic<int> g_running_conversions{0};

// libvips' error buffer holds one line per error, each ending with a line break; a message is
// one line: its lines joined by "; ", without line breaks.
std::string one_line(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    // The last line may lack a break; find then returns npos and min turns it into the remaining
    // length.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view part = text.substr(0, end);
    if (part.ends_with('\r')) part.remove_suffix(1);
    if (!part.empty()) {
      // Empty lines add no separator: "a\r\n\nb\n" becomes "a; b".
      if (!line.empty()) line += "; ";
      line += part;
    }
    // Skips the break too, but never more than is left, which remove_prefix does not allow.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return line;
}

void release(VipsImage* image) {
  if (image == nullptr) return;
  // The mutex is not recursive, so a thread that already holds it would deadlock here. An empty
  // handle returns before locking.
  const std::lock_guard lock(orc_code_mutex());
  g_object_unref(image);
}

}  // namespace

std::mutex& orc_code_mutex() {
  static std::mutex mutex;
  return mutex;
}

VipsImageHandle& VipsImageHandle::operator=(VipsImageHandle&& other) noexcept {
  if (this != &other) {
    // The old image is released last, once this handle already holds the new one and other is
    // empty.
    VipsImage* previous = image_;
    image_ = other.image_;
    other.image_ = nullptr;
    release(previous);
  }
  return *this;
}

VipsImageHandle::~VipsImageHandle() { release(image_); }

VipsImageHandle VipsImageHandle::share() const {
  // Each handle drops one reference when destroyed, so the copy needs its own.
  if (image_ != nullptr) g_object_ref(image_);
  return VipsImageHandle(image_);
}

int VipsImageHandle::width() const { return image_ != nullptr ? vips_image_get_width(image_) : 0; }

int VipsImageHandle::height() const { return image_ != nullptr ? vips_image_get_height(image_) : 0; }

int VipsImageHandle::bands() const { return image_ != nullptr ? vips_image_get_bands(image_) : 0; }

std::string vips_error_message(const char* fallback) {
  const char* buffer = vips_error_buffer();
  // Copied before the clear, because buffer points into libvips' own storage.
  std::string message = buffer != nullptr ? one_line(buffer) : std::string();
  vips_error_clear();
  return message.empty() ? std::string(fallback) : message;
}

ConversionErrorScope::ConversionErrorScope() {
  // fetch_add returns the count before the increment, so 0 means no other conversion was running.
  if (g_running_conversions.fetch_add(1) == 0) vips_error_clear();
}

ConversionErrorScope::~ConversionErrorScope() { g_running_conversions.fetch_sub(1); }

VipsImageHandle checked_image(VipsImage* image, int status, const char* fallback) {
  // Wrapped before the check, so an image returned along with a failing status is still released
  // by the throw.
  VipsImageHandle handle(image);
  if (image == nullptr || status != 0) throw std::runtime_error(vips_error_message(fallback));
  return handle;
}

}  // namespace dazo::image
