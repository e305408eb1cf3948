// The parameters a layer record's mask data carries (user and vector mask density and
// feather), on reading and on writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/layer.h"
#include "psd/document/layer_record.h"

namespace kestro::psd {

struct MaskParameters {
  std::optional<std::uint8_t> user_density;
  std::optional<double> user_feather;
  std::optional<std::uint8_t> vector_density;
  std::optional<double> vector_feather;  // finite values only

  bool empty() const { return !user_density && !user_feather && !vector_density && !vector_feather; }
  bool operator==(const MaskParameters&) const = default;
  // The parameter-flags byte and the values it announces.
  std::size_t byte_count() const;
};

// A mask feather as a layer record keeps it: a finite radius above 0, else none (0). A
// radius beyond the blur's reach is kept as it is (the blur bounds its own reach), so that a
// mask written with it reads back with it.
double stored_feather(std::optional<double> feather);
// Whether a feather is written into mask data: the radii stored_feather keeps.
bool feather_is_stored(double feather);

// Stores the record's vector-mask density and feather in the layer's metadata
// ("kestro.psd.vector_mask_density", "kestro.psd.vector_mask_feather"), so that a vector
// mask kept only as the record's preserved blocks is written back with them.
void keep_vector_mask_parameters(Layer& layer, const LayerRecordMask& mask);

// The parameters of a layer's raster mask data: the mask's density (unless 255) and
// feather (when feather_is_stored); the vector mask's, from the engine's vector mask or shape when the
// layer has one, else the kept values while the layer still carries a preserved 'vmsk' or
// 'vsms' block. Call only for a layer with a raster mask.
MaskParameters mask_parameters_for_write(const Layer& layer);

// Mask data that other readers take for a real user mask: they read 18 bytes of it after
// the flags whenever the data is 36 bytes or longer, so parameters that long are written
// behind a real user mask section, the way Photoshop stores a layer with both a vector and
// a user mask (the first rectangle the rendered mask, channel -2; the section the user
// mask, channel -3; both the layer's raster mask here).
bool mask_data_needs_real_section(const MaskParameters& parameters);

}  // namespace kestro::psd
