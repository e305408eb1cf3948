// Reading and writing image files by their literal paths.
#pragma once

#include <functional>
#include <string>

#include "source_file.h"
#include "vips_image_handle.h"

namespace dazo::image {

// Opens the source file, the loader chosen by libvips; only the header is read here, and the
// pixels are decoded top to bottom as the steps ask for them, nothing kept. A file that libvips'
// loader would map into memory (WebP, GIF, PPM) is read through the file's checked reads instead,
// so a file cut while it converts reads as cut short rather than faulting; the others are opened
// by path, where text in brackets at the end is part of the file name, never loader options. A
// truncated file fails when its missing pixels are read. Throws std::runtime_error with libvips'
// text or "load failed".
VipsImageHandle load_image(const SourceFile& file);

// load_image for the file at path, opened here. Only a regular file is opened (or a link to one):
// a folder, device, pipe or socket is refused before it is opened ("it is a pipe, not a regular
// file").
VipsImageHandle load_image(const std::string& path);

// Opens an image from its bytes held in memory, which the image keeps for as long as it needs
// them; otherwise as load_image.
VipsImageHandle load_image_bytes(std::string bytes);

// The image decoded once into memory (never into a temporary file, whatever its size), for
// steps that read pixels in any order. Throws std::runtime_error with libvips' text.
VipsImageHandle decoded_in_memory(const VipsImageHandle& image);

// The image's orientation tag (1 to 8), 1 when it has none.
int orientation_of(const VipsImageHandle& image);

// The nickname of the libvips loader that read the image ("jpegload", "pngload_source", ...), or
// "" when it has none.
std::string loader_of(const VipsImageHandle& image);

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
// is written. The image is released once encoded. `before_replace`, when given, runs after that,
// once the new file is complete, and may throw to keep it from replacing path. Throws
// std::runtime_error with libvips' or the system's text.
void save_image(VipsImageHandle image, const std::string& path, const std::string& option_text,
                const SavedBytesFixes& fixes = {}, const std::function<void()>& before_replace = {});

}  // namespace dazo::image
