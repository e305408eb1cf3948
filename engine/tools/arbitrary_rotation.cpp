// Turning the document by any angle onto a canvas that holds the turned image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tools/crop.h"
#include "tools/document_rotation.h"

namespace kestro {

bool rotate_document_arbitrary(Document& document, double angle_degrees, EditColor colour) {
  if (!std::isfinite(angle_degrees)) return false;
  const int w = document.width();
  const int h = document.height();
  if (w <= 0 || h <= 0) return false;
  double a = std::fmod(angle_degrees, 360.0);
  if (a > 180.0) {
    a -= 360.0;
  } else if (a <= -180.0) {
    a += 360.0;
  }
  if (std::fabs(a) < 0.01) return true;
  // Quarter and half turns move whole pixels. Through the rotated crop they would not: the
  // centred frame of a canvas whose sides differ by an odd number lies half a pixel off, so
  // every pixel would be resampled and an edge row or column left transparent.
  if (std::fabs(a - 90.0) < 0.01) {
    rotate_document_clockwise(document);
    return true;
  }
  if (std::fabs(a + 90.0) < 0.01) {
    rotate_document_counterclockwise(document);
    return true;
  }
  if (std::fabs(a - 180.0) < 0.01 || std::fabs(a + 180.0) < 0.01) {
    rotate_document_clockwise(document);
    rotate_document_clockwise(document);
    return true;
  }
  const double c = std::fabs(std::cos(a * 0.017453292519943295));
  const double s = std::fabs(std::sin(a * 0.017453292519943295));
  // A turned side may pass the 32-bit range only for canvases far beyond any the editor
  // opens; it is held at the limit rather than wrapped.
  const auto side = [](double v) {
    return int(std::clamp<long>(std::lround(v), 1, std::numeric_limits<std::int32_t>::max()));
  };
  const int new_width = side(w * c + h * s);
  const int new_height = side(w * s + h * c);
  const Rect rect{int(std::floor((w - new_width) * 0.5)), int(std::floor((h - new_height) * 0.5)),
                  new_width, new_height};
  // The crop frame turns the other way, so the content turns by the angle.
  return crop_document(document, rect, -a, colour);
}

}  // namespace kestro
