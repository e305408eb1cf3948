// Ownership of libvips images and the conversion of libvips failures into errors.
#pragma once

#include <mutex>
#include <string>

typedef struct _VipsImage VipsImage;

namespace dazo::image {

// Move-only owner of one reference to a libvips image; null when empty. Each libvips output
// is wrapped at once, so an intermediate image is released as soon as the next step replaces it.
class VipsImageHandle {
 public:
  VipsImageHandle() = default;
  explicit VipsImageHandle(VipsImage* image) : image_(image) {}
  VipsImageHandle(VipsImageHandle&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
  VipsImageHandle& operator=(VipsImageHandle&& other) noexcept;
  VipsImageHandle(const VipsImageHandle&) = delete;
  VipsImageHandle& operator=(const VipsImageHandle&) = delete;
  ~VipsImageHandle();

  VipsImage* get() const { return image_; }
  explicit operator bool() const { return image_ != nullptr; }
  // A second handle holding a new reference to the same image.
  VipsImageHandle share() const;
  int width() const;
  int height() const;
  int bands() const;

 private:
  VipsImage* image_ = nullptr;
};

// libvips compiles liborc programs while it builds a resize and frees them when the last image of
// that chain is released. liborc frees compiled code without its lock, so a release on one thread
// racing a build or a release on another corrupts its code list and crashes. Every resize is built,
// and every image released, under this one mutex (never hold it while releasing a handle).
std::mutex& orc_code_mutex();

// libvips' pending error text when there is one, as one line (its lines joined by "; "), else
// fallback; clears libvips' error buffer.
std::string vips_error_message(const char* fallback);

// Marks a conversion as running for its lifetime. One that begins while no other runs clears
// libvips' error buffer, which the whole process shares: libvips' JPEG loader leaves a warning
// there for each damaged file it reads, also when the conversion succeeds, and the next failure's
// text would begin with another file's warning. While a conversion runs the buffer is left
// alone, as that conversion may be between a failure and reading its text.
class ConversionErrorScope {
 public:
  ConversionErrorScope();
  ~ConversionErrorScope();
  ConversionErrorScope(const ConversionErrorScope&) = delete;
  ConversionErrorScope& operator=(const ConversionErrorScope&) = delete;
};

// Takes ownership of a libvips output; throws std::runtime_error with vips_error_message(fallback)
// when the image is null or the libvips return value is non-zero.
VipsImageHandle checked_image(VipsImage* image, int status, const char* fallback);

}  // namespace dazo::image
