// Layer lock bits and inherited locks.
#include "model/layer_locks.h"

namespace kestro {
namespace {

// Reads and writes a layer's own lock bits, and finds the locks it inherits by walking the tree
// down from a list. The tree queries all run find_effective_lock, which hands each group's
// accumulated bits to its children and returns both the combined and the inherited set. The walk
// starts with nothing inherited, so callers must pass the root list: a group's child list would
// leave out the locks of that group and those above it.
struct EffectiveLock {
  bool found = false;
  std::uint32_t effective = 0;
  std::uint32_t ancestors = 0;
};

// Pre-order walk; only groups pass their locks down.
EffectiveLock find_effective_lock(const std::vector<Layer>& layers, std::uint64_t id,
                                  std::uint32_t inherited) {
  for (const Layer& layer : layers) {
    // A layer with 1 inside a group with 4 gets 5; bits outside kLockAll are dropped.
    const std::uint32_t flags = (layer.lock_flags() | inherited) & kLockAll;
    if (layer.id() == id) return {true, flags, inherited & kLockAll};
    if (layer.kind() == LayerKind::group) {
      const EffectiveLock inner = find_effective_lock(layer.children(), id, flags);
      // The found flag is needed because 0 is also the valid answer for an unlocked layer.
      if (inner.found) return inner;
    }
  }
  return {};
}

}  // namespace

std::uint32_t layer_lock_flags(const Layer& layer) { return layer.lock_flags(); }

void set_layer_lock_flags(Layer& layer, std::uint32_t flags) { layer.set_lock_flags(flags); }

// The bits may combine several locks, and the others keep their state: switching 4 off in 5 leaves
// 1.
void set_layer_lock_flag(Layer& layer, std::uint32_t bits, bool on) {
  const std::uint32_t flags = layer.lock_flags();
  layer.set_lock_flags(on ? (flags | bits) : (flags & ~bits));
}

bool layer_locks_transparent_pixels(const Layer& layer) {
  return (layer.lock_flags() & kLockTransparentPixels) != 0;
}

void set_layer_locks_transparent_pixels(Layer& layer, bool on) {
  set_layer_lock_flag(layer, kLockTransparentPixels, on);
}

bool layer_locks_image_pixels(const Layer& layer) {
  return (layer.lock_flags() & kLockImagePixels) != 0;
}

void set_layer_locks_image_pixels(Layer& layer, bool on) {
  set_layer_lock_flag(layer, kLockImagePixels, on);
}

bool layer_locks_position(const Layer& layer) { return (layer.lock_flags() & kLockPosition) != 0; }

void set_layer_locks_position(Layer& layer, bool on) {
  set_layer_lock_flag(layer, kLockPosition, on);
}

// All three bits must be set, so a plain non-zero test would wrongly accept a single lock.
bool layer_locks_all(const Layer& layer) { return (layer.lock_flags() & kLockAll) == kLockAll; }

bool layer_is_locked(const Layer& layer) { return layer_locks_all(layer); }

// Switching off does not bring back earlier single locks: 5 becomes 7 when on, then 0.
void set_layer_locks_all(Layer& layer, bool on) { layer.set_lock_flags(on ? kLockAll : 0); }

void set_layer_locked(Layer& layer, bool on) { set_layer_locks_all(layer, on); }

std::uint32_t layer_effective_lock_flags(const std::vector<Layer>& layers, std::uint64_t id) {
  return find_effective_lock(layers, id, 0).effective;
}

std::uint32_t layer_ancestor_lock_flags(const std::vector<Layer>& layers, std::uint64_t id) {
  return find_effective_lock(layers, id, 0).ancestors;
}

bool layer_effectively_locks_transparent_pixels(const std::vector<Layer>& layers,
                                                std::uint64_t id) {
  return (layer_effective_lock_flags(layers, id) & kLockTransparentPixels) != 0;
}

bool layer_effectively_locks_image_pixels(const std::vector<Layer>& layers, std::uint64_t id) {
  return (layer_effective_lock_flags(layers, id) & kLockImagePixels) != 0;
}

bool layer_effectively_locks_position(const std::vector<Layer>& layers, std::uint64_t id) {
  return (layer_effective_lock_flags(layers, id) & kLockPosition) != 0;
}

bool layer_is_effectively_locked(const std::vector<Layer>& layers, std::uint64_t id) {
  // The bits may come from different levels: 3 on a group and 4 on the layer make 7.
  return layer_effective_lock_flags(layers, id) == kLockAll;
}

bool layer_has_locked_ancestor(const std::vector<Layer>& layers, std::uint64_t id) {
  // One inherited bit is enough here, unlike the full set needed above.
  return layer_ancestor_lock_flags(layers, id) != 0;
}

}  // namespace kestro
