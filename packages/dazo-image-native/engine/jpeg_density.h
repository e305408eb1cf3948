// Giving a JPEG file's bytes a resolution without any other metadata.
#pragma once

#include <string>
#include <string_view>

namespace dazo::image {

// The JPEG file with a JFIF header stating dpi dots per inch (1..65535) inserted after its
// start marker, when it has no JFIF or other APP0 header; else the bytes unchanged. libvips 8.14
// writes no JFIF header when it strips metadata, which would lose a requested resolution.
// Throws std::runtime_error when the bytes do not start as a JPEG file.
std::string jpeg_with_density(std::string_view file, int dpi);

}  // namespace dazo::image
