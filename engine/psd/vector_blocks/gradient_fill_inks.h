// The inks of a gradient fill's CMYK colour stops, for drawing the gradient in ink before
// its colours are converted, as Photoshop draws the gradient fills of a CMYK document.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestro::psd {

// Cyan, magenta, yellow and black of each colour stop of a "GdFl" payload's gradient as
// fractions 0..1, in the order of the read gradient's stops (by location, stops at one
// location in stored order). Nothing when the payload holds no gradient, a stop's colour is
// not a "CMYC" object, or the gradient is a noise gradient. Never throws except on
// allocation failure.
std::optional<std::vector<std::array<double, 4>>> gradient_fill_stop_inks(
    std::span<const std::uint8_t> payload);

}  // namespace kestro::psd
