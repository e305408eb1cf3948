// Affine transform text: parse, serialise and compose.
#include "model/affine_transform_text.h"

#include <cmath>

#include "model/number_text.h"

namespace kestro {

// Reads and writes a transform as six numbers and multiplies two transforms. Parsing carries one
// position through the text and gives up at the first missing or non-finite number, so no partly
// filled transform is returned.
std::optional<AffineTransform> parse_layer_affine_transform(std::string_view text) {
  AffineTransform transform{};
  std::size_t pos = 0;
  for (double& value : transform) {
    const std::optional<double> number = read_number_text(text, pos);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    value = *number;
  }
  return transform;
}

std::string serialize_layer_affine_transform(const AffineTransform& transform) {
  std::string text;
  for (std::size_t i = 0; i < transform.size(); ++i) {
    if (i != 0) text.push_back(' ');
    append_number_text(text, transform[i]);
  }
  return text;
}

// Order matters: an outer scale by 2 over an inner move of (5, 3) moves by (10, 6), the reverse by
// (5, 3).
AffineTransform compose_layer_affine_transform(const AffineTransform& o, const AffineTransform& i) {
  return {o[0] * i[0] + o[2] * i[1],
          o[1] * i[0] + o[3] * i[1],
          o[0] * i[2] + o[2] * i[3],
          o[1] * i[2] + o[3] * i[3],
          o[0] * i[4] + o[2] * i[5] + o[4],
          o[1] * i[4] + o[3] * i[5] + o[5]};
}

}  // namespace kestro
