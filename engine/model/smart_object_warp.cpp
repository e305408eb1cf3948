// Smart-object warps: the text form and scaling.
#include "model/smart_object_warp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/number_text.h"
#include "model/text_form_tokens.h"

namespace kestro {
namespace {

// Converts a smart object's warp to a line of space-separated tokens and back, and scales a warp's
// geometry. Writer and parser share one fixed order, two words, ten numbers, then the mesh points,
// so a change to one needs the same change in the other. The parser moves a single position
// through the text and gives up at the first missing word or number. The layer lookup hands the
// metadata value under this key to that parser.
constexpr const char* kWarpKey = "kestro.smart_object.warp";

// Truncation toward zero, refused where the conversion would leave the 32-bit range.
std::optional<std::int32_t> truncated_int32(double value) {
  // The limits are exclusive and one beyond the range because the fraction is cut off:
  // 2147483647.5 still gives 2147483647. NaN fails both comparisons, so the negated test refuses
  // it too.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string serialize_smart_object_warp(const SmartObjectWarp& warp) {
  // Should the two lists differ in length, only complete pairs are written, and the count below
  // agrees with them.
  const std::size_t points = std::min(warp.mesh_x.size(), warp.mesh_y.size());
  std::string text = warp.style;
  text.push_back(' ');
  text += warp.orientation;
  // These ten values fill numbers[0] to numbers[9] in the parser. Orders and count go through
  // double so that one loop can write them all.
  for (const double value : {warp.value, warp.perspective, warp.perspective_other,
                             warp.bounds_top, warp.bounds_left, warp.bounds_bottom,
                             warp.bounds_right, double(warp.u_order), double(warp.v_order),
                             double(points)}) {
    text.push_back(' ');
    append_number_text(text, value);
  }
  for (std::size_t i = 0; i < points; ++i) {
    text.push_back(' ');
    append_number_text(text, warp.mesh_x[i]);
    text.push_back(' ');
    append_number_text(text, warp.mesh_y[i]);
  }
  if (warp.generated) text += " generated";
  return text;
}

std::optional<SmartObjectWarp> parse_smart_object_warp(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  SmartObjectWarp warp;
  std::size_t pos = 0;
  skip_space_bytes(text, pos);
  warp.style = std::string(read_space_token(text, pos));
  skip_space_bytes(text, pos);
  warp.orientation = std::string(read_space_token(text, pos));
  // A token read at the end of the text comes back empty, which is how a missing word shows.
  if (warp.style.empty() || warp.orientation.empty()) return std::nullopt;

  double numbers[10];
  for (double& number : numbers) {
    const std::optional<double> read = read_number_text(text, pos);
    if (!read) return std::nullopt;
    number = *read;
  }
  warp.value = numbers[0];
  warp.perspective = numbers[1];
  warp.perspective_other = numbers[2];
  warp.bounds_top = numbers[3];
  warp.bounds_left = numbers[4];
  warp.bounds_bottom = numbers[5];
  warp.bounds_right = numbers[6];
  const std::optional<std::int32_t> u_order = truncated_int32(numbers[7]);
  const std::optional<std::int32_t> v_order = truncated_int32(numbers[8]);
  if (!u_order || !v_order) return std::nullopt;
  warp.u_order = *u_order;
  warp.v_order = *v_order;

  // Every point takes at least two bytes (x and y, one byte each), so a count the rest of
  // the text cannot hold is refused before anything is reserved for it.
  const double announced = std::trunc(numbers[9]);
  // With 31 bytes left, a count of 16 is refused, as 16 > 15.5. The negated comparison also
  // catches NaN.
  if (!(announced >= 0.0) || announced > double(text.size() - pos) / 2.0) return std::nullopt;
  const auto count = static_cast<std::size_t>(announced);
  warp.mesh_x.reserve(count);
  warp.mesh_y.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<double> x = read_number_text(text, pos);
    // y is tried only after x was read, so testing y alone covers both.
    const std::optional<double> y = x ? read_number_text(text, pos) : std::nullopt;
    if (!y) return std::nullopt;
    warp.mesh_x.push_back(*x);
    warp.mesh_y.push_back(*y);
  }
  skip_space_bytes(text, pos);
  warp.generated = read_space_token(text, pos) == "generated";
  return warp;
}

std::optional<SmartObjectWarp> smart_object_warp_from_layer(const Layer& layer) {
  const LayerMetadata& metadata = layer.metadata();
  const auto it = metadata.find(kWarpKey);
  if (it == metadata.end()) return std::nullopt;
  return parse_smart_object_warp(it->second);
}

SmartObjectWarp scaled_smart_object_warp(const SmartObjectWarp& warp, double sx, double sy) {
  // Style, bend, perspectives, orders and the generated mark carry over unscaled.
  SmartObjectWarp scaled = warp;
  scaled.bounds_left *= sx;
  scaled.bounds_right *= sx;
  scaled.bounds_top *= sy;
  scaled.bounds_bottom *= sy;
  for (double& x : scaled.mesh_x) x *= sx;
  for (double& y : scaled.mesh_y) y *= sy;
  return scaled;
}

}  // namespace kestro
