// PatternStore: the pattern images that effects and vector fills refer to by id.
#pragma once

#include <cstdint>
#include <string>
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

struct PatternStore {
  std::vector<PatternResource> resources;  // in the order added
};

}  // namespace kestro
