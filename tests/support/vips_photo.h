// The photograph the tests compare with libvips, a reference that releases a libvips image,
// and the photograph opened both as a libvips image and as our pixels.
#pragma once

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "model/pixel_buffer.h"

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

// Starts libvips and opens the photograph's three colour bands into `rgb`, then copies them
// into `pixels` as rgb8, or as rgba8 with opaque alpha. Call it in ASSERT_NO_FATAL_FAILURE.
inline void open_test_photo(const char* program, VipsImageRef& rgb, PixelBuffer& pixels, bool with_alpha) {
  ASSERT_TRUE(std::filesystem::exists(kTestPhoto)) << "missing test photo " << kTestPhoto;
  ASSERT_EQ(VIPS_INIT(program), 0);
  VipsImageRef photo;
  photo.image = vips_image_new_from_file(kTestPhoto, "access", VIPS_ACCESS_RANDOM, nullptr);
  ASSERT_NE(photo.image, nullptr);
  ASSERT_EQ(vips_extract_band(photo.image, &rgb.image, 0, "n", 3, nullptr), 0);
  const int width = vips_image_get_width(rgb.image);
  const int height = vips_image_get_height(rgb.image);
  std::size_t size = 0;
  auto* bytes = static_cast<std::uint8_t*>(vips_image_write_to_memory(rgb.image, &size));
  ASSERT_NE(bytes, nullptr);
  const std::size_t count = std::size_t(width) * std::size_t(height);
  if (size != count * 3) {
    g_free(bytes);
    FAIL() << "photo of " << size << " bytes";
  }
  pixels = PixelBuffer(width, height, with_alpha ? PixelFormat::rgba8() : PixelFormat::rgb8());
  std::uint8_t* out = pixels.data().data();
  const std::size_t step = with_alpha ? 4 : 3;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) out[i * step + c] = bytes[i * 3 + c];
    if (with_alpha) out[i * step + 3] = 255;
  }
  g_free(bytes);
}

}  // namespace kestro::test
