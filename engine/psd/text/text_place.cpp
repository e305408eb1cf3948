// Where a text layer stands, and its first baseline, from its text keys.
#include "psd/text/text_place.h"

#include <cmath>

#include "model/affine_transform_text.h"
#include "model/layer_flags.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_layer_metadata.h"

namespace kestro::psd {

namespace {

std::int32_t saturated(double v) {
  return static_cast<std::int32_t>(round_to_int32(v));
}

}  // namespace

std::array<double, 2> text_box_corner(const Layer& layer) {
  if (const auto text = layer_metadata_value(layer, "kestro.psd.text.bounds")) {
    if (const auto b = parse_text_bounds_metadata(*text);
        b && b->right > b->left && b->bottom > b->top && std::isfinite(b->right - b->left) &&
        std::isfinite(b->bottom - b->top)) {
      return {b->left, b->top};
    }
  }
  if (layer_metadata_value(layer, "kestro.text.flow") == "box" ||
      layer_metadata_value(layer, "kestro.text.orientation") == "vertical") {
    return {0.0, 0.0};
  }
  const auto baseline = layer_metadata_value(layer, "kestro.text.first_baseline");
  const std::optional<double> b = baseline ? parse_double(*baseline) : std::nullopt;
  return {0.0, b ? -*b : 0.0};
}

std::optional<std::array<double, 2>> place_of_text_without_pixels(const Layer& layer) {
  if (!layer_is_text(layer) || !layer.pixels().empty()) return std::nullopt;
  const auto text = layer_metadata_value(layer, "kestro.text.transform");
  const std::optional<AffineTransform> t = text ? parse_layer_affine_transform(*text) : std::nullopt;
  if (!t) return std::nullopt;
  const auto [a, b, c, d, tx, ty] = *t;
  const auto [left, top] = text_box_corner(layer);
  const double x = a * left + c * top + tx;
  const double y = b * left + d * top + ty;
  // A corner too far out for the transform to map stands for the origin.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::array<double, 2>{tx, ty};
  return std::array<double, 2>{x, y};
}

std::array<std::int32_t, 2> layer_place(const Layer& layer) {
  if (const auto place = place_of_text_without_pixels(layer)) {
    return {saturated((*place)[0]), saturated((*place)[1])};
  }
  return {layer.bounds().x, layer.bounds().y};
}

double text_first_baseline(const Layer& layer) {
  if (const auto text = layer_metadata_value(layer, "kestro.text.first_baseline")) {
    if (const std::optional<double> value = parse_double(*text)) return *value;
  }
  const auto size = layer_metadata_value(layer, "kestro.text.size");
  return size ? parse_double(*size).value_or(36.0) : 36.0;
}

}  // namespace kestro::psd
