// The photograph the tests compare with libvips, and a reference that releases a libvips
// image.
#pragma once

#include <vips/vips.h>

namespace kestro::test {

// A 512 x 512 colour photograph shipped by Debian's python3-skimage (installed for the tests).
inline constexpr const char* kTestPhoto = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

struct VipsImageRef {
  VipsImage* image = nullptr;
  VipsImageRef() = default;
  VipsImageRef(const VipsImageRef&) = delete;
  VipsImageRef& operator=(const VipsImageRef&) = delete;
  ~VipsImageRef() {
    if (image != nullptr) g_object_unref(image);
  }
};

}  // namespace kestro::test
