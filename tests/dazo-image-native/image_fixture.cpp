// Test helpers: a temporary folder, source images written with libvips and outputs read back.
#include "image_fixture.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dazo_image_native.h"

namespace dazo::image::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dazo-image-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::uint8_t gradient(int x, int y, int band) {
  return static_cast<std::uint8_t>((x * 3 + y * 5 + band * 70) % 256);
}

void write_image(const std::string& path, int width, int height, int bands, const PixelPattern& pattern,
                 const ImageEdit& edit) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * bands);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int b = 0; b < bands; ++b) pixels[(static_cast<std::size_t>(y) * width + x) * bands + b] = pattern(x, y, b);
    }
  }
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands,
                                                     VIPS_FORMAT_UCHAR);
  ASSERT_NE(image, nullptr) << vips_error_buffer();
  if (bands <= 2) image->Type = VIPS_INTERPRETATION_B_W;
  if (edit) edit(image);
  const int status = vips_image_write_to_file(image, path.c_str(), nullptr);
  g_object_unref(image);
  ASSERT_EQ(status, 0) << vips_error_buffer();
}

bool DecodedImage::has_metadata(const std::string& name) const {
  return std::find(metadata.begin(), metadata.end(), name) != metadata.end();
}

namespace {

void* collect_name(VipsImage*, const char* name, GValue*, void* names) {
  static_cast<std::vector<std::string>*>(names)->push_back(name);
  return nullptr;
}

}  // namespace

DecodedImage read_image(const std::string& path) {
  DecodedImage decoded;
  VipsImage* image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  EXPECT_NE(image, nullptr) << path << ": " << vips_error_buffer();
  if (image == nullptr) {
    vips_error_clear();
    return decoded;
  }
  decoded.width = vips_image_get_width(image);
  decoded.height = vips_image_get_height(image);
  decoded.bands = vips_image_get_bands(image);
  decoded.xres = vips_image_get_xres(image);
  vips_image_map(image, collect_name, &decoded.metadata);
  VipsImage* bytes = nullptr;
  if (vips_cast(image, &bytes, VIPS_FORMAT_UCHAR, nullptr) == 0) {
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(bytes, &size);
    if (memory != nullptr) {
      const auto* begin = static_cast<const std::uint8_t*>(memory);
      decoded.pixels.assign(begin, begin + size);
      g_free(memory);
    }
    g_object_unref(bytes);
  }
  g_object_unref(image);
  EXPECT_EQ(decoded.pixels.size(), static_cast<std::size_t>(decoded.width) * decoded.height * decoded.bands) << path;
  return decoded;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void start_library() {
  char error[512];
  ASSERT_EQ(dazo_image_native_init(0, error, sizeof error), 0) << error;
}

}  // namespace dazo::image::test
