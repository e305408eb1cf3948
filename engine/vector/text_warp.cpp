// Text warps: the metadata text form, the identity test and the mesh.
#include "vector/text_warp.h"

#include <cstddef>

#include "model/number_text.h"
#include "model/text_form_tokens.h"
#include "vector/style_warp.h"

namespace kestro {

// Turns a TextWarp into one line of text and back, and builds its mesh. The text holds no field
// names, so the writer and the parser must list the eight numbers in the same order. A layer's
// warp is read from its metadata by the parser, and the result can go on to the mesh step, which
// gives nothing for a warp that changes nothing.
std::string serialize_text_warp(const TextWarp& warp) {
  std::string text = warp.style;
  text.push_back(' ');
  text += warp.orientation;
  for (const double number : {warp.value, warp.perspective, warp.perspective_other, warp.left,
                              warp.top, warp.right, warp.bottom, warp.vertical_offset}) {
    text.push_back(' ');
    append_number_text(text, number);
  }
  return text;
}

std::optional<TextWarp> parse_text_warp(std::string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  std::size_t pos = 0;
  skip_space_bytes(text, pos);
  const std::string_view style = read_space_token(text, pos);
  skip_space_bytes(text, pos);
  const std::string_view orientation = read_space_token(text, pos);
  if (style.empty() || orientation.empty()) return std::nullopt;

  TextWarp warp;
  warp.style = std::string(style);
  warp.orientation = std::string(orientation);
  // A number that does not read leaves the position where it is, so every later read fails
  // as well and the rest stay 0.
  for (double* number : {&warp.value, &warp.perspective, &warp.perspective_other, &warp.left,
                         &warp.top, &warp.right, &warp.bottom, &warp.vertical_offset}) {
    *number = read_c_number_text(text, pos).value_or(0.0);
  }
  return warp;
}

std::optional<TextWarp> text_warp_from_layer(const Layer& layer) {
  const LayerMetadata& metadata = layer.metadata();
  const auto it = metadata.find(std::string(kTextWarpKey));
  if (it == metadata.end()) return std::nullopt;
  return parse_text_warp(it->second);
}

bool text_warp_is_identity(const TextWarp& warp) {
  if (warp.style.empty() || warp.style == "warpNone") return true;
  return warp.value == 0.0 && warp.perspective == 0.0 && warp.perspective_other == 0.0;
}

std::optional<WarpMeshGrid> generate_text_warp_mesh(const TextWarp& warp) {
  if (text_warp_is_identity(warp)) return std::nullopt;
  // Only the size of the bounds goes in, as the style mesh starts at (0, 0): left 10 and right 110
  // give a width of 100, and 10 is added to every x at the end. Bounds of no width or height give
  // no mesh.
  std::optional<WarpMeshGrid> mesh =
      generate_style_warp_mesh(warp.style, warp.value, warp.orientation == "Vrtc",
                               warp.right - warp.left, warp.bottom - warp.top);
  if (!mesh) return std::nullopt;
  apply_warp_distortion(*mesh, warp.perspective, warp.perspective_other);
  for (double& x : mesh->xs) x += warp.left;
  for (double& y : mesh->ys) y += warp.top;
  return mesh;
}

}  // namespace kestro
