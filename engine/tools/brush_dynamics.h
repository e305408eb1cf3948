// Brush dynamics: the per-dab variation settings of tip brushes, their seeded random
// generator, the stroke context they read, and the sampling of one dab's variation.
#pragma once

#include <cstdint>
#include <optional>

#include "model/export.h"

namespace kestro KESTRO_API {

// Control modes (every control but the angle's): 1 fade over the stroke's dabs, 2 input_1,
// 3 input_2, 4 angle_input as a fraction of a turn, 7 input_3; any other value is no
// control. The angle control has a table of its own (see sample_dab_variation).
struct BrushDynamics {
  double size_jitter = 0.0;
  double min_size = 0.0;
  std::uint8_t size_control = 8;
  std::int32_t size_fade_steps = 25;
  double angle_jitter = 0.0;
  std::uint8_t angle_control = 0;
  std::int32_t angle_fade_steps = 25;
  double roundness_jitter = 0.0;
  double min_roundness = 0.25;
  std::uint8_t roundness_control = 8;
  std::int32_t roundness_fade_steps = 25;
  bool flip_x_jitter = false;
  bool flip_y_jitter = false;
  double scatter = 0.0;  // in brush sizes, used up to 10
  bool scatter_both_axes = false;
  std::uint8_t scatter_control = 0;
  std::int32_t scatter_fade_steps = 25;
  std::int32_t count = 1;  // dabs per position, used clamped to 1..16
  double count_jitter = 0.0;
  std::uint8_t count_control = 0;
  std::int32_t count_fade_steps = 25;
  double opacity_jitter = 0.0;
  double min_opacity = 0.0;
  std::uint8_t opacity_control = 8;
  std::int32_t opacity_fade_steps = 25;
  double flow_jitter = 0.0;
  double min_flow = 0.0;
  std::uint8_t flow_control = 0;
  std::int32_t flow_fade_steps = 25;
  bool texture_enabled = false;
  std::uint8_t texture_kind = 0;  // 0 value noise, 1 grid lines, 2 sparse dark cells
  double texture_scale = 1.0;
  double texture_depth = 0.5;
  bool texture_invert = false;
  std::uint32_t texture_seed = 0x5a17c9e3u;
  bool dots_enabled = false;
  double dot_size = 0.5;
  double dot_hardness = 1.0;
  double dot_spacing = 1.0;
  bool color_enabled = false;
  double fg_bg_jitter = 0.0;
  std::uint8_t fg_bg_control = 0;
  std::int32_t fg_bg_fade_steps = 25;
  double hue_jitter = 0.0;
  double saturation_jitter = 0.0;
  double brightness_jitter = 0.0;
  double purity = 0.0;
  bool color_per_dab = true;
  bool force_active = false;
  std::uint32_t rng_seed = 0;
  double input_1 = 1.0;
  double input_2 = 1.0;
  double input_3 = 1.0;
  std::optional<double> rotation_input;  // degrees
  std::optional<double> angle_input;     // degrees

  // Whether any setting varies the dabs (or force_active is set).
  bool active() const;
};

// SplitMix64: the same seed gives the same sequence on every machine.
struct BrushDynamicsRng {
  std::uint64_t state = 0;

  void seed(std::uint32_t s);
  std::uint64_t next_u64();
  double next_unit();         // [0, 1)
  double next_signed_unit();  // [-1, 1)
  bool next_bool();
};

// What the dynamics remember of a stroke.
struct BrushDynamicsStrokeContext {
  std::int32_t dab_index = 0;
  bool has_direction = false;
  double direction_x = 1.0;
  double direction_y = 0.0;
  bool has_first_direction = false;
  double first_direction_x = 1.0;
  double first_direction_y = 0.0;
  bool color_captured = false;
  double captured_mix = 0.0;
  double captured_hue = 0.0;
  double captured_saturation = 0.0;
  double captured_brightness = 0.0;
};

// One dab's sample; the default is the neutral variation.
struct BrushDabVariation {
  double size = 1.0;   // factor of the brush size
  double angle = 0.0;  // degrees added to the tip angle
  double roundness = 1.0;
  bool flip_x = false;
  bool flip_y = false;
  double offset_x = 0.0;
  double offset_y = 0.0;
  double opacity = 1.0;
  double flow = 1.0;
  double mix = 0.0;  // shift from the painting colour towards the second colour, 0..1
  double hue = 0.0;  // fraction of a turn
  double saturation = 0.0;
  double brightness = 0.0;
};

// Smooths the stroke direction towards (dx, dy); the first call also sets the first
// direction. A zero step changes nothing.
void advance_stroke_direction(BrushDynamicsStrokeContext& context, double dx, double dy);

// Dabs to place at one position, 1..16; draws a random number only with count_jitter.
int sample_dab_count(const BrushDynamics& dynamics, BrushDynamicsRng& rng,
                     const BrushDynamicsStrokeContext& context);

// One dab's variation for a brush of `size` pixels. Draws random numbers only for the
// settings that ask for them, in a fixed order, so a seed repeats a stroke exactly.
BrushDabVariation sample_dab_variation(const BrushDynamics& dynamics, BrushDynamicsRng& rng,
                                       BrushDynamicsStrokeContext& context, int size);

}  // namespace kestro
