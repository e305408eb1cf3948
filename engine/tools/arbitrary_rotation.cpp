// Turning the document by any angle onto a canvas that holds the turned image.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tools/crop.h"
#include "tools/document_rotation.h"

namespace kestro {

DocumentTurn plan_document_turn(int width, int height, double angle_degrees) {
  DocumentTurn turn;
  turn.old_width = width;
  turn.old_height = height;
  turn.width = width;
  turn.height = height;
  double a = std::fmod(angle_degrees, 360.0);
  if (a > 180.0) {
    a -= 360.0;
  } else if (a <= -180.0) {
    a += 360.0;
  }
  turn.degrees = a;
  if (std::fabs(a) < 0.01) return turn;
  // Quarter and half turns move whole pixels. Through the rotated crop they would not: the
  // centred frame of a canvas whose sides differ by an odd number lies half a pixel off, so
  // every pixel would be resampled and an edge row or column left transparent.
  if (std::fabs(a - 90.0) < 0.01 || std::fabs(a + 90.0) < 0.01) {
    turn.kind = a > 0 ? DocumentTurn::Kind::clockwise : DocumentTurn::Kind::counterclockwise;
    std::swap(turn.width, turn.height);
    return turn;
  }
  if (std::fabs(a - 180.0) < 0.01 || std::fabs(a + 180.0) < 0.01) {
    turn.kind = DocumentTurn::Kind::half;
    return turn;
  }
  turn.kind = DocumentTurn::Kind::any;
  const double c = std::fabs(std::cos(a * 0.017453292519943295));
  const double s = std::fabs(std::sin(a * 0.017453292519943295));
  // A turned side may pass the 32-bit range only for canvases far beyond any the editor
  // opens; it is held at the limit rather than wrapped.
  const auto side = [](double v) {
    return int(std::clamp<long>(std::lround(v), 1, std::numeric_limits<std::int32_t>::max()));
  };
  turn.width = side(double(width) * c + double(height) * s);
  turn.height = side(double(width) * s + double(height) * c);
  turn.frame = {int(std::floor((double(width) - turn.width) * 0.5)),
                int(std::floor((double(height) - turn.height) * 0.5)), turn.width, turn.height};
  return turn;
}

std::array<double, 6> document_turn_map(const DocumentTurn& turn) {
  switch (turn.kind) {
    case DocumentTurn::Kind::none:
      break;
    case DocumentTurn::Kind::clockwise:
    case DocumentTurn::Kind::counterclockwise:
      return quarter_turn_map(turn.kind == DocumentTurn::Kind::clockwise, turn.old_width, turn.old_height);
    case DocumentTurn::Kind::half:
      // Two quarter turns clockwise: (x, y) to (h - y, x), then to (w - x, h - y).
      return {-1.0, 0.0, 0.0, -1.0, double(turn.old_width), double(turn.old_height)};
    case DocumentTurn::Kind::any:
      return rotated_crop_document_map(turn.frame, -turn.degrees);
  }
  return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

CroppedPixels turned_pixels(const DocumentTurn& turn, EditColor colour, Rect bounds,
                            PixelFormat format, CarriedPixels carried) {
  switch (turn.kind) {
    case DocumentTurn::Kind::none:
      return {bounds, format};
    case DocumentTurn::Kind::clockwise:
    case DocumentTurn::Kind::counterclockwise:
      return {quarter_turned_rect(bounds, turn.kind == DocumentTurn::Kind::clockwise, turn.old_width,
                                  turn.old_height),
              format};
    case DocumentTurn::Kind::half: {
      const Rect once = quarter_turned_rect(bounds, true, turn.old_width, turn.old_height);
      return {quarter_turned_rect(once, true, turn.old_height, turn.old_width), format};
    }
    case DocumentTurn::Kind::any:
      break;
  }
  // The crop frame turns the other way, so the content turns by the angle.
  return rotated_crop_pixels(turn.frame, -turn.degrees, colour, bounds, format, carried);
}

bool rotate_document_arbitrary(Document& document, double angle_degrees, EditColor colour) {
  if (!std::isfinite(angle_degrees)) return false;
  if (document.width() <= 0 || document.height() <= 0) return false;
  const DocumentTurn turn = plan_document_turn(document.width(), document.height(), angle_degrees);
  switch (turn.kind) {
    case DocumentTurn::Kind::none:
      return true;
    case DocumentTurn::Kind::clockwise:
      rotate_document_clockwise(document);
      return true;
    case DocumentTurn::Kind::counterclockwise:
      rotate_document_counterclockwise(document);
      return true;
    case DocumentTurn::Kind::half:
      rotate_document_clockwise(document);
      rotate_document_clockwise(document);
      return true;
    case DocumentTurn::Kind::any:
      break;
  }
  return crop_document(document, turn.frame, -turn.degrees, colour);
}

}  // namespace kestro
