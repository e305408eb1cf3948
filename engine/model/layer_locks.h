// Layer lock bits, and the locks a layer inherits from the groups that enclose it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

inline constexpr std::uint32_t kLockTransparentPixels = 1;  // edits keep the layer's alpha
inline constexpr std::uint32_t kLockImagePixels = 2;        // pixel edits are refused
inline constexpr std::uint32_t kLockPosition = 4;           // moves are refused
inline constexpr std::uint32_t kLockAll = 7;

// Own locks of one layer. Every setter advances the render and content revisions, also
// when it stores the value already held.
std::uint32_t layer_lock_flags(const Layer& layer);
void set_layer_lock_flags(Layer& layer, std::uint32_t flags);  // stores flags & 7
void set_layer_lock_flag(Layer& layer, std::uint32_t bits, bool on);
bool layer_locks_transparent_pixels(const Layer& layer);
void set_layer_locks_transparent_pixels(Layer& layer, bool on);
bool layer_locks_image_pixels(const Layer& layer);
void set_layer_locks_image_pixels(Layer& layer, bool on);
bool layer_locks_position(const Layer& layer);
void set_layer_locks_position(Layer& layer, bool on);
bool layer_locks_all(const Layer& layer);
bool layer_is_locked(const Layer& layer);
void set_layer_locks_all(Layer& layer, bool on);  // 7 or 0
void set_layer_locked(Layer& layer, bool on);     // 7 or 0

// Effective locks of the layer with `id` in a tree: its own ORed with those of every
// enclosing group. An absent id answers that nothing is locked.
std::uint32_t layer_effective_lock_flags(const std::vector<Layer>& layers, std::uint64_t id);
// The enclosing groups' locks only; 0 for a root layer.
std::uint32_t layer_ancestor_lock_flags(const std::vector<Layer>& layers, std::uint64_t id);
bool layer_effectively_locks_transparent_pixels(const std::vector<Layer>& layers,
                                                std::uint64_t id);
bool layer_effectively_locks_image_pixels(const std::vector<Layer>& layers, std::uint64_t id);
bool layer_effectively_locks_position(const std::vector<Layer>& layers, std::uint64_t id);
bool layer_is_effectively_locked(const std::vector<Layer>& layers, std::uint64_t id);
bool layer_has_locked_ancestor(const std::vector<Layer>& layers, std::uint64_t id);

}  // namespace kestro
