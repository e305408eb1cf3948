// Names of the blend modes inside layer-effect descriptors ("multiply", "colorDodge", ...).
#pragma once

#include <string_view>

#include "model/blend_mode.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// The effect descriptor's name of a mode; pass-through and values outside the enumeration
// are written as "normal".
std::string_view blend_mode_lfx2_string(BlendMode mode);
// Every name of blend_mode_lfx2_string back to its mode ("passThrough" gives pass-through);
// 4-character names go through the layer-key table; anything else is normal.
BlendMode blend_mode_from_lfx2_enum(std::string_view name);

}  // namespace psd
}  // namespace kestro
