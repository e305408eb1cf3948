// Auto levels: from an 8-bit histogram to a levels mapping, and from a mapping to a table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "color/adjustment_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {

using LevelsHistogram = std::array<unsigned int, 256>;
using LevelsLut = std::array<std::uint8_t, 256>;

// {black, white, 100, 0, 255}: black is the first value at which more than total / 1000
// samples (at least 1) lie at or below it, white the same from the top, at least black + 2.
// Empty when no such pair exists (a flat channel among others); the channel then stays as it
// is. `total` is the number of samples the caller counted.
std::optional<LevelsRecord> auto_levels_clip_scan(const LevelsHistogram& histogram,
                                                  unsigned long long total);
// The same points with the gamma that maps the channel's mean to 128/255; empty also for a
// total of 0.
std::optional<LevelsRecord> auto_color_channel_record(const LevelsHistogram& histogram,
                                                      unsigned long long total);
// The gamma percent (10 to 999) whose power x^(100 / g) comes closest to 128/255 (ties to the
// smaller percent); 100 unless x lies strictly between 0 and 1.
int auto_color_gamma_percent(double x);
// Entry v is the clamped record's mapping of v.
LevelsLut auto_levels_lut(LevelsRecord record);
LevelsLut auto_levels_identity_lut();

}  // namespace kestro
