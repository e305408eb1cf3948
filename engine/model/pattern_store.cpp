// The pattern store: lookup and adoption, with renderable images winning over placeholders.
#include "model/pattern_store.h"

#include <algorithm>
#include <span>

namespace kestro {

// Keeps one entry per id for patterns that come in through `adopt`, where a drawable tile may take
// the place of an undrawable one but not of another drawable one.
bool pattern_tile_is_unrenderable(const PixelBuffer& tile) {
  if (tile.empty()) return true;
  if (tile.width() != 1 || tile.height() != 1 || tile.format() != PixelFormat::rgba8()) {
    return false;
  }
  // Byte 3 is the alpha, so a pixel of 255, 0, 0, 0 counts as unrenderable too.
  const std::span<const std::uint8_t> bytes = tile.const_bytes();
  return bytes.size() >= 4 && bytes[3] == 0;
}

const PatternResource* PatternStore::find(std::string_view id) const {
  const auto it = std::find_if(resources.begin(), resources.end(),
                               [id](const PatternResource& r) { return r.id == id; });
  return it == resources.end() ? nullptr : &*it;
}

void PatternStore::adopt(const PatternResource& resource) {
  if (resource.id.empty()) return;
  const auto it = std::find_if(resources.begin(), resources.end(),
                               [&resource](const PatternResource& r) { return r.id == resource.id; });
  if (it == resources.end()) {
    // Growing the vector may move its elements, so a pointer from an earlier `find` may dangle
    // afterwards.
    resources.push_back(resource);
  } else if (pattern_tile_is_unrenderable(it->tile) && !pattern_tile_is_unrenderable(resource.tile)) {
    *it = resource;
  }
}

}  // namespace kestro
