// Distance transforms of float mask planes: the exact squared Euclidean transform and the
// chamfer transform that carries the strength of the nearest source along with its distance.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Planes are row-major width x height floats. A pixel is a source (covered) when its value
// is above 0. Sizes are not checked against the vector's length.

// The lower envelope of the parabolas (x - p)^2 + f[p]: d[q] = min over p of
// ((q - p)^2 + f[p]). v (n ints) and z (n + 1 doubles) are work arrays supplied by the
// caller. The values of f must stay far below 1e30 in magnitude (callers use 0 and 1e20).
void squared_distance_transform_1d(const float* f, float* d, int* v, double* z, int n);

// In place: value(p) = min over q of (|p - q|^2 + value(q)), columns first, then rows.
// Seed it with 0 at feature pixels and a large finite value (1e20) elsewhere.
void exact_squared_distance_transform(std::vector<float>& plane, int width, int height);

// A new plane holding, at every covered pixel, the largest clamped value of its
// 8-connected blob; 0 elsewhere.
std::vector<float> layer_style_source_strengths(const std::vector<float>& mask, int width,
                                                int height);

// The chamfer's update rule: takes the candidate when it is shorter by more than 0.001, or
// within 0.001 and stronger. A candidate of strength 0 or less is never taken.
void relax_distance(float& distance, float& strength, float candidate_distance,
                    float candidate_strength);

// Chamfer distances (steps 1 and sqrt 2) from the covered pixels, and the strength of the
// source each distance came from. Both outputs are resized to the mask; unreached pixels
// keep distance 1e20 and strength 0.
void chamfer_distance_and_strengths(const std::vector<float>& mask, int width, int height,
                                    std::vector<float>& distance, std::vector<float>& strength);

}  // namespace render_detail
}  // namespace KESTRO_API
