// Adjustment settings carried by a layer as text under the "kestro.adjustment." keys.
#pragma once

#include <optional>

#include "color/adjustment_settings.h"
#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// True for an adjustment-kind layer whose metadata names one of the eight kinds.
bool layer_is_adjustment(const Layer& layer);

// The settings stored on the layer, or nothing when "kestro.adjustment.type" is missing
// or names no kind. Unparsable values fall back to their defaults, invalid curve and band
// texts are ignored, and out-of-range numbers are clamped where the kind needs it.
std::optional<AdjustmentSettings> adjustment_settings_from_layer(const Layer& layer);

// Writes the settings of every kind (clamped) so that switching the kind keeps the
// others; the curve point texts are written for the curves kind only and removed
// otherwise. The layer's kind is not changed.
void configure_adjustment_layer(Layer& layer, const AdjustmentSettings& settings);

}  // namespace kestro
