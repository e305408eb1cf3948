// Reading and writing image files by their literal paths.
#pragma once

#include <string>

#include "vips_image_handle.h"

namespace dazo::image {

// Loads the file at path, the loader chosen by libvips. Text in brackets at the end of the path
// is part of the file name, never loader options. A truncated file fails when its pixels are read.
// Throws std::runtime_error with libvips' text or "load failed".
VipsImageHandle load_image(const std::string& path);

// Saves to the file at path with the saver that libvips picks from the path's suffix and the
// options in option_text (libvips' bracket syntax, may be empty). A path ending in "]" is refused:
// its suffix names no image type, and libvips would read the brackets as save options. Throws
// std::runtime_error with libvips' text or "write failed".
void save_image(const VipsImageHandle& image, const std::string& path, const std::string& option_text);

}  // namespace dazo::image
