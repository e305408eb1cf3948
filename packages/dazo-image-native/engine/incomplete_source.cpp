// Telling that a source lacks image data a conversion needs, and saying so in one text.
#include "incomplete_source.h"

#include "jpeg_data_check.h"

namespace dazo::image {

IncompleteSource::IncompleteSource(const std::string& source)
    : std::runtime_error("cannot read " + source + ": its image data is incomplete (truncated or damaged)") {}

void require_jpeg_rows(const std::string& source, const std::string& loader, long warnings, std::int64_t rows) {
  if (warnings == 0 || !loader.starts_with("jpegload")) return;
  if (jpeg_data_lost(source, rows)) throw IncompleteSource(source);
}

}  // namespace dazo::image
