// Style warps: the control meshes of the fifteen named warp styles of smart objects and
// text, and the two perspective distortions applied on top of them.
#pragma once

#include <optional>
#include <string_view>

#include "model/export.h"
#include "vector/warp_mesh.h"

namespace kestro KESTRO_API {

// True exactly for "warpArc", "warpArcLower", "warpArcUpper", "warpArch", "warpBulge",
// "warpShellLower", "warpShellUpper", "warpFlag", "warpWave", "warpFish", "warpRise",
// "warpFisheye", "warpInflate", "warpSqueeze" and "warpTwist" (case matters).
bool can_generate_style_warp_mesh(std::string_view style);

// The mesh of a style over the box (0, 0)-(width, height). The bend is a percentage,
// clamped to -100..100. A vertical warp is the horizontal one of the swapped box reflected
// across the diagonal ("warpTwist" has no vertical form). Nothing for an unknown style or a
// width or height of 0 or less.
std::optional<WarpMeshGrid> generate_style_warp_mesh(std::string_view style, double bend,
                                                     bool vertical, double width,
                                                     double height);

// Perspective in percent (each clamped to -100..100): the vertical value scales each row
// about its centre, from 1 - v/100 at the top row to 1 + v/100 at the bottom; then the
// horizontal value scales each column about its centre the same way from left to right.
void apply_warp_distortion(WarpMeshGrid& mesh, double horizontal, double vertical);

}  // namespace kestro
