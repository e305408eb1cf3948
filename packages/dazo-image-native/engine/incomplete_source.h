// Telling that a source lacks image data a conversion needs, and saying so in one text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dazo::image {

// The failure of a conversion whose source lacks image data it needs, whichever step noticed:
// "cannot read <source>: its image data is incomplete (truncated or damaged)".
class IncompleteSource : public std::runtime_error {
 public:
  explicit IncompleteSource(const std::string& source);
};

// True when the file at path is a WebP file (a RIFF container) that ends before the length its
// header declares. libvips reads such a file whole before its first pixel and refuses it as
// unparsable, like any other damage.
bool webp_cut_short(const std::string& path);

// Throws IncompleteSource when a JPEG source, decoded by a libvips loader that warned about it,
// lacked compressed data for the first `rows` rows it gave. libvips' JPEG loader decodes what
// it has and fills the rest with grey, reporting it only as a warning among harmless ones.
void require_jpeg_rows(const std::string& source, const std::string& loader, long warnings, std::int64_t rows);

}  // namespace dazo::image
