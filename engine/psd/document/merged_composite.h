// The document rendered for the image-data section, with its transparency when it has any.
#pragma once

#include "model/document.h"
#include "model/export.h"
#include "psd/document/document_alpha_composite.h"

namespace kestro KESTRO_API {
namespace psd {

// The document flattened by the compositor, its layers blended in `blend_space`. When some
// pixel is not fully covered the coverage plane comes along named "Transparency"; a fully
// covered document (or one without pixels) gets no plane. Raises what the compositor
// raises.
DocumentAlphaComposite merged_flatten_composite(const Document& document, BlendSpace blend_space);

}  // namespace psd
}  // namespace kestro
