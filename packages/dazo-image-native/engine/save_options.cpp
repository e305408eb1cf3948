// The save quality and the libvips save-option text chosen by a conversion's requested format.
#include "save_options.h"

#include <algorithm>
#include <cmath>

namespace dazo::image {

int save_quality(double quality) {
  if (quality <= 0.0) return 95;
  const double value = quality <= 1.0 ? quality * 100.0 : quality;
  // Clamp before converting: a huge percentage must not overflow the int.
  return static_cast<int>(std::clamp(std::round(value), 1.0, 100.0));
}

std::string save_option_text(const DazoImageOperation& operation) {
  const bool strip = operation.strip_metadata != 0;
  const std::string quality = std::to_string(save_quality(operation.quality));
  switch (operation.format) {
    case DAZO_IMAGE_FORMAT_JPEG:
      return "[Q=" + quality + (strip ? ",strip" : "") + ",optimize_coding]";
    case DAZO_IMAGE_FORMAT_PNG:
      return std::string("[compression=6") + (strip ? ",strip" : "") + "]";
    case DAZO_IMAGE_FORMAT_WEBP:
      return "[Q=" + quality + (strip ? ",strip" : "") + "]";
    default:
      return strip ? "[strip]" : "";
  }
}

}  // namespace dazo::image
