// Giving a JPEG file's bytes a resolution without any other metadata.
#include "jpeg_density.h"

#include <algorithm>
#include <stdexcept>

namespace dazo::image {

// A JPEG file starts with the marker FF D8 (start of image); then come marker segments, FF and a
// marker byte, the first usually APP0 (FF E0). A JFIF APP0 segment is 18 bytes:
//   FF E0  u16 length 16  "JFIF" 00  version 01 02  units (1 = dots per inch)
//   u16 x density  u16 y density  thumbnail width 0  thumbnail height 0     (big-endian)
std::string jpeg_with_density(std::string_view file, int dpi) {
  if (file.size() < 4 || static_cast<unsigned char>(file[0]) != 0xFF || static_cast<unsigned char>(file[1]) != 0xD8 ||
      static_cast<unsigned char>(file[2]) != 0xFF) {
    throw std::runtime_error("not a JPEG file");
  }
  if (static_cast<unsigned char>(file[3]) == 0xE0) return std::string(file);
  const unsigned density = static_cast<unsigned>(std::clamp(dpi, 1, 65535));
  const char high = static_cast<char>(density >> 8);
  const char low = static_cast<char>(density & 0xFF);
  const char jfif[18] = {'\xFF', '\xE0', 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 1, high, low, high, low, 0, 0};
  std::string out;
  out.reserve(file.size() + sizeof jfif);
  out.append(file.substr(0, 2));
  out.append(jfif, sizeof jfif);
  out.append(file.substr(2));
  return out;
}

}  // namespace dazo::image
