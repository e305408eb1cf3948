// Adjustment layers of files that the engine keeps without drawing them.
#pragma once

#include <optional>
#include <string_view>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {
namespace psd {

// The kind of a layer read from a file that Photoshop shows as an adjustment layer but the
// engine keeps as a layer without pixels, its adjustment block written back as read:
// "exposure", "vibrance", "blackAndWhite", "photoFilter", "gradientMap", "selectiveColor",
// "channelMixer", "colorLookup", or the kind of a drawn adjustment whose block could not be
// read ("levels", "curves", ...). Nothing for every other layer.
std::optional<std::string_view> kept_adjustment_kind(const Layer& layer);

// True for an adjustment layer, drawn (layer_is_adjustment) or kept.
bool adjustment_layer(const Layer& layer);

// True for the key of a block that belongs to a Photoshop adjustment layer's settings: the
// keys above ("levl", "curv", "hue2", "hue ", "blnc", "nvrt", "post", "thrs", "brit", "expA",
// "vibA", "blwh", "phfl", "grdm", "selc", "mixr", "clrL") and "CgEd" (the descriptor form of
// brightness/contrast, and extra data Photoshop keeps beside several other kinds).
bool is_adjustment_settings_block_key(std::string_view key);

}  // namespace psd
}  // namespace kestro
