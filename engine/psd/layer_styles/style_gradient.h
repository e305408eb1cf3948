// Reading the gradient of a gradient-overlay, stroke or vector-fill descriptor.
#pragma once

#include "model/export.h"
#include "model/layer_style_gradient.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/descriptor.h"

namespace kestro KESTRO_API {
namespace psd {

// The nested "Grad" gradient of `effect` (name, type, smoothness, noise settings, colour and
// transparency stops sorted by location) and the placement keys beside it ("Angl", "Scl ",
// "Rvrs", "Dthr", interpolation, "Algn", "Ofst", "Type"). Missing or mistyped keys keep the
// defaults of LayerStyleGradient. With the converter's linear-light flag, a classic
// gradient is interpolated over linear-light values (method 3). Never throws except on
// allocation failure.
LayerStyleGradient parse_layer_style_gradient(const DescriptorObject& effect,
                                              const CmykColorConverter& converter);

}  // namespace psd
}  // namespace kestro
