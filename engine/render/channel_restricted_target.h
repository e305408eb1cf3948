// ChannelRestrictedTarget: a render-target wrapper that keeps excluded colour channels as
// they were, and with_channel_restriction, which runs a drawing step under a restriction.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "color/adjustment_color.h"
#include "color/clamp.h"
#include "color/linear_light.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/rgb_color.h"
#include "render/group_masked_target.h"
#include "render/render_target_rgb8.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Restriction byte bits: 1 red, 2 green, 4 blue. Alpha is never restricted.
template <typename Inner>
class ChannelRestrictedTarget {
 public:
  using InnerTarget = Inner;

  ChannelRestrictedTarget(Inner& inner_target, std::uint8_t restriction)
      : inner(&inner_target), restrictions{restriction}, excluded_channels(restriction) {}

  void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) {
    const CompositeSample before = inner->sample_color(x, y);
    inner->composite_color(x, y, color, alpha, mode);
    restore_restricted(x, y, before);
  }

  void composite_special_fill_color(int x, int y, RgbColor color, float coverage,
                                    float fill_opacity, float opacity, BlendMode mode) {
    const CompositeSample before = inner->sample_color(x, y);
    inner->composite_special_fill_color(x, y, color, coverage, fill_opacity, opacity, mode);
    restore_restricted(x, y, before);
  }

  void adjust_color(int x, int y, const AdjustmentLut& lut, float amount) {
    const CompositeSample before = inner->sample_color(x, y);
    inner->adjust_color(x, y, lut, amount);
    restore_restricted(x, y, before);
  }

  void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount) {
    const CompositeSample before = inner->sample_color(x, y);
    inner->adjust_color(x, y, settings, amount);
    restore_restricted(x, y, before);
  }

  void record_base_coverage(int x, int y, float alpha) { inner->record_base_coverage(x, y, alpha); }
  CompositeSample sample_color(int x, int y) const { return inner->sample_color(x, y); }
  void store_color(int x, int y, RgbColor color, float alpha) {
    inner->store_color(x, y, color, alpha);
  }
  bool blends_in_linear_light() const { return inner->blends_in_linear_light(); }

  void push_channel_restriction(std::uint8_t restriction) {
    restrictions.push_back(restriction);
    excluded_channels = static_cast<std::uint8_t>(excluded_channels | restriction);
  }

  void pop_channel_restriction() {
    if (!restrictions.empty()) restrictions.pop_back();
    excluded_channels = 0;
    for (std::uint8_t r : restrictions)
      excluded_channels = static_cast<std::uint8_t>(excluded_channels | r);
  }

  // Puts the excluded channels of `before` back, keeping their premultiplied value (in
  // linear light where the target blends so) when the write changed the alpha.
  void restore_restricted(int x, int y, const CompositeSample& before) {
    const CompositeSample after = inner->sample_color(x, y);
    if (!(after.alpha > 0.0f)) return;
    const std::uint8_t old_bytes[3] = {before.r, before.g, before.b};
    std::uint8_t bytes[3] = {after.r, after.g, after.b};
    const bool linear = inner->blends_in_linear_light();
    const LinearLightCurve* curve = linear ? &linear_light_curve() : nullptr;
    bool changed = false;
    for (int c = 0; c < 3; ++c) {
      if ((excluded_channels & (1 << c)) == 0) continue;
      std::uint8_t kept = old_bytes[c];
      if (before.alpha != after.alpha) {
        kept = linear ? static_cast<std::uint8_t>(curve->encode(
                            before.alpha * curve->linear[old_bytes[c]] / after.alpha))
                      : clamp_byte(before.alpha * static_cast<float>(old_bytes[c]) / after.alpha);
      }
      changed = changed || kept != bytes[c];
      bytes[c] = kept;
    }
    if (changed) inner->store_color(x, y, {bytes[0], bytes[1], bytes[2]}, after.alpha);
  }

  Inner* inner;
  std::vector<std::uint8_t> restrictions;
  std::uint8_t excluded_channels;
};

// Target kinds
// ============

template <typename T>
struct is_group_masked_target : std::false_type {};
template <typename Inner>
struct is_group_masked_target<GroupMaskedTarget<Inner>> : std::true_type {};

template <typename T>
struct is_channel_restricted_target : std::false_type {};
template <typename Inner>
struct is_channel_restricted_target<ChannelRestrictedTarget<Inner>> : std::true_type {};

// The target is a ChannelRestrictedTarget or a GroupMaskedTarget directly over one: a new
// restriction is pushed onto that wrapper instead of wrapping again.
template <typename T>
constexpr bool holds_channel_restriction() {
  if constexpr (is_channel_restricted_target<T>::value) {
    return true;
  } else if constexpr (is_group_masked_target<T>::value) {
    return is_channel_restricted_target<typename T::InnerTarget>::value;
  } else {
    return false;
  }
}

// The ChannelRestrictedTarget a restriction is pushed onto.
template <typename T>
auto& restriction_holder(T& target) {
  if constexpr (is_channel_restricted_target<T>::value) {
    return target;
  } else {
    return *target.inner;
  }
}

// A layer's restriction byte: its restricted channels when the engine represents its
// restriction, else 0.
inline std::uint8_t restriction_byte(const Layer& layer) {
  return layer.channel_restriction_supported() ? layer.restricted_channels() : std::uint8_t{0};
}

// Runs step(t) with the restriction in force on t: the target itself for byte 0; else
// the byte is pushed onto the restriction the target holds (and popped after the step),
// or a new ChannelRestrictedTarget wraps the target for the step.
template <typename Target, typename Step>
void with_channel_restriction(Target& target, std::uint8_t restriction, Step&& step) {
  if (restriction == 0) {
    step(target);
  } else if constexpr (holds_channel_restriction<Target>()) {
    auto& holder = restriction_holder(target);
    holder.push_channel_restriction(restriction);
    step(target);
    holder.pop_channel_restriction();
  } else {
    ChannelRestrictedTarget<Target> restricted(target, restriction);
    step(restricted);
  }
}

}  // namespace render_detail
}  // namespace KESTRO_API
