// The adjustment a layer record's tagged blocks describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "color/adjustment_settings.h"
#include "model/unknown_psd_block.h"

namespace kestro::psd {

// The adjustment settings a record's blocks describe, or nothing for a pixel layer, with
// levels and curves taken from the records of the file's colour mode; counts colour-balance
// payloads that hold data the engine keeps but does not render.
std::optional<AdjustmentSettings> adjustment_from_blocks(const std::vector<UnknownPsdBlock>& blocks,
                                                         std::uint16_t color_mode,
                                                         std::size_t& unrendered_color_balance);

}  // namespace kestro::psd
