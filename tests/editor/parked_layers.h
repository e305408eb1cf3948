// What the tests of layers parked off the canvas share: the move that parks a layer and brings
// it back, and a turn that carries whole-pixel offsets to whole pixels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "model/document.h"
#include "psd/text/text_place.h"

namespace kestro::test {

// A turn whose sine and cosine are 3/5 and 4/5: it carries an offset of whole multiples of
// five pixels to whole pixels, so that a layer parked by such an offset comes back to the
// very place the turn alone gives it.
inline const double kThreeFourFive = std::atan2(3.0, 4.0) * 180.0 / 3.14159265358979323846;

// Moves the layer by (dx, dy) as a host does, naming the place it moves to; empty on success.
inline std::string move_by(HostEditor& editor, std::uint64_t id, int dx, int dy) {
  const std::array<std::int32_t, 2> place = psd::layer_place(*editor.document().find_layer(id));
  return editor.send(nlohmann::json{{"op", "move_layer"}, {"layerId", std::to_string(id)}, {"x", place[0] + dx},
                                    {"y", place[1] + dy}}
                         .dump());
}

// Where a command whose linear part is {a, b, c, d} takes the offset (dx, dy): the step that
// brings the layer parked by the offset back, rounded to whole pixels.
inline std::array<int, 2> step_back(const std::array<double, 4>& linear, int dx, int dy) {
  return {-int(std::lround(linear[0] * dx + linear[2] * dy)), -int(std::lround(linear[1] * dx + linear[3] * dy))};
}

}  // namespace kestro::test
