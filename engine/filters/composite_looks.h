// The composite looks of the built-in filters: Soft Glow, Punchy Color, Noir, Cinematic Matte
// and Vintage Fade, each a fixed sequence of tone kernels and child filters ending in a mix
// with the unfiltered input by the look's amount.
#pragma once

#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "model/pixel_buffer.h"

namespace kestro {

enum class CompositeLook { soft_glow, punchy_color, noir, cinematic_matte, vintage_fade };

// Runs the look on the target (8-bit, three or more channels, not empty); every step reports
// as one phase of the look's phase count. Child filters run through the registry with the
// invocation's colours. FilterCancelled from any step propagates; earlier steps stay applied.
void apply_composite_look(CompositeLook look, const FilterRegistry& registry, const FilterInvocation& invocation,
                          PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                          const FilterProgress* progress);

// Cinematic Matte's split toning: shadows cooled and highlights warmed from the integer luma
// sum, every channel lifted. Rows report stage 0.
void cinematic_split_tone(PixelBuffer& target, const FilterProgress* progress);
// Vintage Fade's fade: each colour channel lifted by 16 and mixed 88 : 12 with the input's.
// Rows report stage 0.
void vintage_fade_lift(PixelBuffer& target, const PixelBuffer& input, const FilterProgress* progress);

}  // namespace kestro
