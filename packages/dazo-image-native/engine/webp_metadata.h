// Removing metadata chunks from a WebP file's bytes.
#pragma once

#include <string>
#include <string_view>

namespace dazo::image {

// The WebP file without its EXIF, XMP and ICC chunks, the extended header's flags for them
// cleared; every other chunk is copied unchanged. libvips 8.14 writes EXIF (rebuilt from the
// image's fields) into every WebP, whatever its strip option says. Throws std::runtime_error
// when the bytes are not a well-formed WebP container.
std::string webp_without_metadata(std::string_view file);

}  // namespace dazo::image
