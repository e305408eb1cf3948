// The cache of feathered layer masks: a short list searched from the most recently used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "model/mask_feather.h"
#include "model/rect.h"

namespace kestro {

// Compared field by field, so a NaN feather never matches.
struct FeatheredMaskKey {
  std::uint64_t content_revision = 0;
  double feather = 0.0;
  Rect mask_bounds;
  Rect feather_canvas;

  friend bool operator==(const FeatheredMaskKey&, const FeatheredMaskKey&) = default;
};

class FeatheredMaskCache {
 public:
  using Value = std::shared_ptr<const FeatheredLayerMask>;

  explicit FeatheredMaskCache(std::size_t capacity) : capacity_(capacity) {}

  // The value stored under the key, moved to the front; null when absent.
  Value find(const FeatheredMaskKey& key);
  // Puts the pair at the front, first dropping the least recently used entry when full.
  // A key may be held twice when two threads computed it at once; the older copy ages out.
  void insert(const FeatheredMaskKey& key, Value value);
  std::size_t size() const;

 private:
  struct Node {
    FeatheredMaskKey key;
    Value value;
  };

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Node> entries_;  // most recently used first
};

}  // namespace kestro
