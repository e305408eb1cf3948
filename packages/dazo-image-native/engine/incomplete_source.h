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

// Throws IncompleteSource when a JPEG source, decoded by a libvips loader that warned about it,
// lacked compressed data for the first `rows` rows it gave. libvips' JPEG loader decodes what
// it has and fills the rest with grey, reporting it only as a warning among harmless ones.
void require_jpeg_rows(const std::string& source, const std::string& loader, long warnings, std::int64_t rows);

}  // namespace dazo::image
