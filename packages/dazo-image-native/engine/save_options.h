// The save quality and the libvips save-option text chosen by a conversion's requested format.
#pragma once

#include <string>

#include "dazo_image_native.h"

namespace dazo::image {

// JPEG and WebP quality 1..100: 95 for quality <= 0, a fraction of 100 for (0, 1], else a
// percentage; rounded half away from zero. quality must be finite.
int save_quality(double quality);

// The options in libvips' bracket syntax for the operation's format, e.g. "[Q=82,strip,optimize_coding]";
// empty when the format adds none. strip is given whenever metadata is stripped, with a dpi too:
// only the saver's strip leaves no EXIF, XMP, IPTC or ICC data in the file.
std::string save_option_text(const DazoImageOperation& operation);

}  // namespace dazo::image
