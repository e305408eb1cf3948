// Ownership of libvips images and the conversion of libvips failures into errors.
#include "vips_image_handle.h"

#include <vips/vips.h>

#include <atomic>
#include <stdexcept>

namespace dazo::image {
namespace {

// Conversions running in this process.
std::atomic<int> g_running_conversions{0};

void release(VipsImage* image) {
  if (image == nullptr) return;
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
    VipsImage* previous = image_;
    image_ = other.image_;
    other.image_ = nullptr;
    release(previous);
  }
  return *this;
}

VipsImageHandle::~VipsImageHandle() { release(image_); }

VipsImageHandle VipsImageHandle::share() const {
  if (image_ != nullptr) g_object_ref(image_);
  return VipsImageHandle(image_);
}

int VipsImageHandle::width() const { return image_ != nullptr ? vips_image_get_width(image_) : 0; }

int VipsImageHandle::height() const { return image_ != nullptr ? vips_image_get_height(image_) : 0; }

int VipsImageHandle::bands() const { return image_ != nullptr ? vips_image_get_bands(image_) : 0; }

std::string vips_error_message(const char* fallback) {
  const char* buffer = vips_error_buffer();
  std::string message = (buffer != nullptr && buffer[0] != '\0') ? std::string(buffer) : std::string(fallback);
  vips_error_clear();
  return message;
}

ConversionErrorScope::ConversionErrorScope() {
  if (g_running_conversions.fetch_add(1) == 0) vips_error_clear();
}

ConversionErrorScope::~ConversionErrorScope() { g_running_conversions.fetch_sub(1); }

VipsImageHandle checked_image(VipsImage* image, int status, const char* fallback) {
  VipsImageHandle handle(image);
  if (image == nullptr || status != 0) throw std::runtime_error(vips_error_message(fallback));
  return handle;
}

}  // namespace dazo::image
