// Mapping between the engine's blend modes and PSD blend-mode keys and descriptor names.
#pragma once

#include <array>
#include <string_view>

#include "model/blend_mode.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// The layer-record key ("norm", "mul ", ...); "norm" for a value outside the enumeration.
std::array<char, 4> blend_mode_key(BlendMode mode);
// The mode whose layer key or legacy effect code equals the 4 characters exactly; normal
// for anything else.
BlendMode blend_mode_from_key(const std::array<char, 4>& key);
// Photoshop's four-character descriptor code of a mode ("Nrml", "Mltp", "H   ", ...); empty
// for pass-through and the modes known by their names only ("linearBurn", "vividLight", ...).
std::string_view blend_mode_descriptor_code(BlendMode mode);
// A 4-byte name is decided by blend_mode_from_key alone; another name is compared with the
// descriptor enumeration names; with no match, blend_mode_from_key(fallback_key).
BlendMode blend_mode_from_descriptor_enum(std::string_view name,
                                          const std::array<char, 4>& fallback_key);

}  // namespace psd
}  // namespace kestro
