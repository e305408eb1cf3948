// Test helpers: a temporary folder, source images written with libvips and outputs read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

typedef struct _VipsImage VipsImage;

namespace dazo::image::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Value of band b of pixel (x, y).
using PixelPattern = std::function<std::uint8_t(int x, int y, int band)>;

// A quiet gradient that differs per band, so crops and flips show.
std::uint8_t gradient(int x, int y, int band);

// Noise, so that every row takes its share of a compressed file.
std::uint8_t noise(int x, int y, int band);

// Changes an image's metadata before it is saved.
using ImageEdit = std::function<void(VipsImage*)>;

// Writes an 8-bit image with the given pattern; the saver follows the path's suffix (options in
// brackets are allowed). Fails the test on error.
void write_image(const std::string& path, int width, int height, int bands, const PixelPattern& pattern = gradient,
                 const ImageEdit& edit = {});

// Writes, byte by byte, a PNG of a black width x height image of 1-bit grey: a huge image is a
// small file. Interlaced (Adam7) when asked; with an EXIF orientation tag when orientation > 0.
void write_black_png(const std::string& path, int width, int height, bool interlaced = false, int orientation = 0);

// Writes, byte by byte, an uncompressed RGB TIFF (little-endian, two strips of rows; height even)
// whose directory and the values it points to come before the pixels, which take the last
// width x height x 3 bytes. libvips writes its directory after the pixels.
void write_plain_tiff(const std::string& path, int width, int height, const PixelPattern& pattern = gradient);

// Appends a PNG chunk of the given four-letter type and data, with its length and checksum.
void append_png_chunk(std::string& file, const char* type, const std::string& data);

// An image read back with libvips, as 8-bit pixels.
struct DecodedImage {
  int width = 0;
  int height = 0;
  int bands = 0;
  double xres = 0;  // pixels per millimetre
  std::vector<std::string> metadata;  // names of the metadata items
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y, int band) const {
    return pixels[(static_cast<std::size_t>(y) * width + x) * bands + band];
  }
  bool has_metadata(const std::string& name) const;
};

// Reads path back; a test failure (and an empty image) when libvips cannot.
DecodedImage read_image(const std::string& path);

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// Starts libvips through the library once per test program.
void start_library();

}  // namespace dazo::image::test
