// Compound vector layers: one vector shape layer whose content holds several parts, each
// owning some of the path's shape groups and painting them with its own fill, stroke and
// opacities; the group kinds that carry such layers through PSD, and merging plain vector
// layers into one compound content.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/vector_shape_content.h"

namespace kestro KESTRO_API {

// What a group layer stands for.
enum class CompoundVectorGroupKind : std::uint8_t {
  ordinary = 0,
  // Its children are the parts of one compound vector layer (block "kvcl").
  compound = 1,
  // Sits alone in a compound or open-path-stroke group and carries the fill opacity of
  // the layer it stands for as its own opacity (block "kvfi").
  nested_fill_opacity = 2,
  // Its children are the pieces of one stroked vector layer (metadata
  // "kestro.psd.openPathStrokes").
  open_path_strokes = 3,
};

// Groups only: the open-path-stroke metadata, else the first preserved "kvcl" or "kvfi"
// block whose payload is exactly "KVCL" and version 1 (big-endian); every other layer is
// ordinary.
CompoundVectorGroupKind compound_vector_group_kind(const Layer& layer);
// Removes every marker (the metadata and all "kvcl" and "kvfi" blocks, whatever their
// payload) and adds the one of the kind at the end of the preserved blocks. Does not check
// that the layer is a group.
void set_compound_vector_group_kind(Layer& layer, CompoundVectorGroupKind kind);

// A vector shape layer whose shape has at least one part.
bool layer_is_compound_vector(const Layer& layer);
// Any layer of the tree (children of every layer searched depth first) is one.
bool document_has_compound_vectors(const Document& document);

// The plain content one part paints: the part's fill, stroke and path flags, the content's
// density and feather, the subpaths and live-shape records of the part's shape groups.
// When that path has no knot and the part's own path was neither empty nor disabled, the
// result paints nothing (fill kind 0, stroke off).
VectorShapeContent vector_shape_part_content(const VectorShapeContent& content,
                                             const VectorShapePart& part);

// Merges vector shape layers, in order, into one compound content: shape groups are
// renumbered from 0 across all layers, each plain layer becomes one part (a compound one
// keeps its parts) carrying the layer's opacity and fill opacity, and the content's own
// fill and stroke are those of its first part. Throws std::runtime_error "Expected an
// editable vector layer" (a null or non-vector layer), "Too many vector shape groups" and
// "Cannot remove a vector opacity boundary" (a compound layer whose opacity or fill opacity
// is not exactly 1). The layers are never changed.
VectorShapeContent combine_vector_appearances(std::span<const Layer* const> layers);

// After the content's own fill and stroke were edited (their former values given), copies
// into every part what changed: the fill, the stroke's paint, and each stroke setting that
// differs between the former and the new stroke.
void update_vector_part_appearance(VectorShapeContent& content, const VectorFill& previous_fill,
                                   const VectorStroke& previous_stroke);

}  // namespace kestro
