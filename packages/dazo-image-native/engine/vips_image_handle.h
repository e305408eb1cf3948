// Ownership of libvips images and the conversion of libvips failures into errors.
#pragma once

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

// libvips' pending error text when there is one, else fallback; clears libvips' error buffer.
std::string vips_error_message(const char* fallback);

// Takes ownership of a libvips output; throws std::runtime_error with vips_error_message(fallback)
// when the image is null or the libvips return value is non-zero.
VipsImageHandle checked_image(VipsImage* image, int status, const char* fallback);

}  // namespace dazo::image
