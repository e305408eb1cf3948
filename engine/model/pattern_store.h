// PatternStore: the pattern images that effects and vector fills refer to by id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

struct PatternResource {
  std::string id;
  std::string name;
  PixelBuffer tile;  // rgba8 as read from files
  // 1 for a transparent 1 x 1 substitute made for a pattern that could not be found or
  // rendered, 0 for patterns read from files.
  std::int32_t placeholder = 0;
};

// True for an empty tile and for a 1 x 1 rgba8 tile whose pixel is fully transparent (the
// placeholder's shape); any other tile can be drawn.
bool pattern_tile_is_unrenderable(const PixelBuffer& tile);

struct PatternStore {
  std::vector<PatternResource> resources;  // in the order added

  bool empty() const { return resources.empty(); }
  // The first resource with this id (exact byte comparison), or null.
  const PatternResource* find(std::string_view id) const;
  // Takes a copy of a pattern: ignored with an empty id; appended when the id is new; when
  // the id is present, replaces the first such resource only if that one's tile is
  // unrenderable and the new tile is not. The first renderable image of an id wins.
  void adopt(const PatternResource& resource);
};

}  // namespace kestro
