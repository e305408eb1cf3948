// Constant tables of the hue/saturation adjustment, generated at compile time from their
// anchor rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestro {

struct SaturationScaleAnchor {
  int index;
  double value;
};

// Multiplier of a colour's chroma for a saturation delta of index − 100. Only the anchor
// rows are fixed; between them the table is interpolated monotonically along the shape
// it approximates: 1 + delta/100 below the middle, 1/(1 − delta/100) above it.
constexpr std::array<SaturationScaleAnchor, 17> kMasterSaturationAnchors{{
    {0, 0.0},         {1, 0.015503876},   {25, 0.253333333},  {50, 0.5},
    {75, 0.753246753}, {98, 0.984126984}, {99, 1.0},          {100, 1.0},
    {101, 1.011764706}, {102, 1.023255814}, {125, 1.333333333}, {150, 2.0},
    {175, 3.933333333}, {190, 9.5},       {198, 36.5},        {199, 64.0},
    {200, 128.0},
}};

constexpr double master_saturation_shape(int index) {
  const double delta = index - 100;
  return delta <= 0.0 ? 1.0 + delta / 100.0 : 1.0 / (1.0 - delta / 100.0);
}

constexpr std::array<double, 201> make_master_saturation_scale() {
  std::array<double, 201> table{};
  for (std::size_t a = 0; a + 1 < kMasterSaturationAnchors.size(); ++a) {
    const SaturationScaleAnchor lo = kMasterSaturationAnchors[a];
    const SaturationScaleAnchor hi = kMasterSaturationAnchors[a + 1];
    table[static_cast<std::size_t>(lo.index)] = lo.value;
    table[static_cast<std::size_t>(hi.index)] = hi.value;
    for (int i = lo.index + 1; i < hi.index; ++i) {
      const double s0 = master_saturation_shape(lo.index);
      const double s1 = master_saturation_shape(hi.index);
      table[static_cast<std::size_t>(i)] =
          lo.value + (hi.value - lo.value) * (master_saturation_shape(i) - s0) / (s1 - s0);
    }
  }
  return table;
}

inline constexpr std::array<double, 201> kMasterSaturationScale = make_master_saturation_scale();

// Multiplier of the half-range for a colorize saturation of 0..100, about saturation/100;
// linear between the anchor rows.
constexpr std::array<SaturationScaleAnchor, 7> kColorizeSaturationAnchors{{
    {0, 0.0},
    {1, 0.007905262},
    {25, 0.249015748},
    {50, 0.501968504},
    {75, 0.751984252},
    {99, 0.992156742},
    {100, 1.0039525},
}};

constexpr std::array<double, 101> make_colorize_saturation_scale() {
  std::array<double, 101> table{};
  for (std::size_t a = 0; a + 1 < kColorizeSaturationAnchors.size(); ++a) {
    const SaturationScaleAnchor lo = kColorizeSaturationAnchors[a];
    const SaturationScaleAnchor hi = kColorizeSaturationAnchors[a + 1];
    for (int i = lo.index; i <= hi.index; ++i) {
      table[static_cast<std::size_t>(i)] =
          lo.value + (hi.value - lo.value) * (i - lo.index) / (hi.index - lo.index);
    }
  }
  return table;
}

inline constexpr std::array<double, 101> kColorizeSaturationScale =
    make_colorize_saturation_scale();

// Position 0..255 of the middle channel between the smallest and the largest for a
// colorize hue in degrees: rising through even 60-degree sectors, falling through odd
// ones. The first and last six degrees of a sector follow the fixed rows (those of
// sectors 0 and 1 where a sector has no rows of its own); the degrees between are
// interpolated linearly, which keeps every sector monotonic.
constexpr std::array<std::uint8_t, 6> kColorizeHueRisingStart{0, 0, 7, 14, 14, 21};
constexpr std::array<std::uint8_t, 5> kColorizeHueRisingEnd{231, 231, 237, 244, 244};
constexpr std::array<std::uint8_t, 6> kColorizeHueFallingStart{255, 255, 244, 244, 237, 231};
constexpr std::array<std::uint8_t, 5> kColorizeHueFallingEnd{28, 21, 14, 14, 7};
constexpr std::array<std::uint8_t, 6> kColorizeHueSector2Start{0, 0, 0, 7, 14, 14};
constexpr std::array<std::uint8_t, 5> kColorizeHueSector5End{28, 21, 21, 14, 7};

constexpr std::array<std::uint8_t, 360> make_colorize_hue_interp() {
  std::array<std::uint8_t, 360> table{};
  for (int sector = 0; sector < 6; ++sector) {
    const bool rising = sector % 2 == 0;
    std::array<std::uint8_t, 6> start = rising ? kColorizeHueRisingStart : kColorizeHueFallingStart;
    std::array<std::uint8_t, 5> end = rising ? kColorizeHueRisingEnd : kColorizeHueFallingEnd;
    if (sector == 2) {
      start = kColorizeHueSector2Start;
    }
    if (sector == 5) {
      end = kColorizeHueSector5End;
    }
    const int base = sector * 60;
    for (int j = 0; j < 6; ++j) {
      table[static_cast<std::size_t>(base + j)] = start[static_cast<std::size_t>(j)];
    }
    for (int j = 55; j < 60; ++j) {
      table[static_cast<std::size_t>(base + j)] = end[static_cast<std::size_t>(j - 55)];
    }
    const double v5 = start[5];
    const double v55 = end[0];
    for (int j = 6; j < 55; ++j) {
      const double v = v5 + (v55 - v5) * (j - 5) / 50.0;
      table[static_cast<std::size_t>(base + j)] = static_cast<std::uint8_t>(v + 0.5);
    }
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 360> kColorizeHueInterp = make_colorize_hue_interp();

}  // namespace kestro
