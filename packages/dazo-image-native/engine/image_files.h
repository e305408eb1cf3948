// Reading and writing image files by their literal paths.
#pragma once

#include <string>

#include "vips_image_handle.h"

namespace dazo::image {

enum class PixelAccess {
  kSequential,  // pixels decoded top to bottom as the steps ask for them; nothing kept
  kRandom,      // pixels decoded once into memory, for steps that read them in any order
};

// Opens the file at path, the loader chosen by libvips; only the header is read here. Text in
// brackets at the end of the path is part of the file name, never loader options. Neither access
// writes a temporary file, whatever the image's size. A truncated file fails when its pixels are
// read. Throws std::runtime_error with libvips' text or "load failed".
VipsImageHandle load_image(const std::string& path, PixelAccess access);

// The image's orientation tag (1 to 8), 1 when it has none.
int orientation_of(const VipsImageHandle& image);

// Changes made to the saved bytes where libvips 8.14's savers fall short of a stripped output.
struct SavedBytesFixes {
  bool drop_webp_metadata = false;  // its WebP saver ignores strip: remove EXIF, XMP and ICC chunks
  int jpeg_dpi = 0;                 // > 0: its JPEG saver drops the JFIF resolution with strip: add it
};

// Computes the image and writes it to path with the saver libvips picks from the path's suffix
// and the options in option_text (libvips' bracket syntax, may be empty). The pixels go to a new
// file beside path, which is flushed to disc and renamed over path only when complete: a failure
// leaves an existing file at path as it was and no temporary file behind, and path may be the
// image's own source. A replaced file keeps its permissions; a path that is a symbolic link
// replaces the file it points to. With fixes, the file is encoded in memory and changed before it
// is written. Throws std::runtime_error with libvips' or the system's text.
void save_image(const VipsImageHandle& image, const std::string& path, const std::string& option_text,
                const SavedBytesFixes& fixes = {});

}  // namespace dazo::image
