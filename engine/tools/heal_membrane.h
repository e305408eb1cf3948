// The healing membrane: a smooth interpolation of colour differences from the edge of a
// repaired area into its inside, so that copied pixels meet their surroundings without a seam.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// Solves Laplace's equation over a width x height grid of three-channel differences, in
// place. `mask` holds one byte per pixel, row-major: non-zero marks a pixel to solve, zero a
// fixed boundary pixel. `values` holds three signed 16-bit values per pixel; those of fixed
// pixels are read, those of solved pixels are replaced by the solution (rounded half away
// from zero) and fixed pixels are left alone.
//
// Works in 16.16 fixed point on a pyramid that halves each side ((n + 1) / 2) while a level
// is at least 3 x 3 and larger than 64 pixels: 400 over-relaxed Gauss-Seidel sweeps (factor
// 111411 / 65536, four-neighbour mean) on the coarsest level and 32 on each finer one, each
// finer level starting from the coarser solution. Intermediate values stay within the
// 16-bit range, so boundary values near its limits neither overflow nor wrap.
//
// Does nothing for a size below 1, a null pointer, or a grid without pixels to solve or
// without fixed pixels. Throws only what allocation throws, leaving `values` untouched.
void solve_heal_membrane(const std::uint8_t* mask, int width, int height, std::int16_t* values);

}  // namespace kestro
