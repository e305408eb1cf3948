// Small layer trees for the model tests, and a compact text form to compare trees with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/layer.h"

namespace kestro::test {

inline Layer pixel_layer(std::uint64_t id, int width = 1, int height = 1) {
  return Layer(id, "L" + std::to_string(id), PixelBuffer(width, height, PixelFormat::rgba8()));
}

inline Layer adjustment_layer(std::uint64_t id) {
  return Layer(id, "A" + std::to_string(id), LayerKind::adjustment);
}

inline Layer group_layer(std::uint64_t id, std::vector<Layer> children = {}) {
  Layer group(id, "G" + std::to_string(id), LayerKind::group);
  for (Layer& child : children) group.add_child(std::move(child));
  return group;
}

template <typename... Layers>
std::vector<Layer> tree(Layers... layers) {
  std::vector<Layer> list;
  (list.push_back(std::move(layers)), ...);
  return list;
}

// Ids bottom to top, a group's children in brackets: "1 2[3 4] 5".
inline std::string tree_text(const std::vector<Layer>& layers) {
  std::string text;
  for (const Layer& layer : layers) {
    if (!text.empty()) text += ' ';
    text += std::to_string(layer.id());
    if (layer.kind() == LayerKind::group) text += '[' + tree_text(layer.children()) + ']';
  }
  return text;
}

}  // namespace kestro::test
