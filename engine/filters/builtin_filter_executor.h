// The one executor that the catalogue installs for every built-in filter.
#pragma once

#include "filters/builtin_filter_table.h"
#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Runs the built-in filter named by a normalised invocation on an 8-bit buffer in place.
// Throws std::invalid_argument "Filter previews support UInt8 buffers only" for another depth
// and "Unknown catalogued filter identifier" for an id it has no arm for; buffers with fewer
// than three channels and empty buffers come back unchanged. Errors and FilterCancelled of
// the kernels propagate; the target keeps what was written so far.
void execute_builtin_filter(const FilterRegistry& registry, const FilterInvocation& invocation,
                            PixelBuffer& target, const FilterProgress* progress);

// The same for a target that is a part of a larger image (FilterPart): the filter's arm is told
// where the part lies and which of its pixels are needed.
void execute_builtin_filter_on_part(const FilterRegistry& registry, const FilterInvocation& invocation,
                                    PixelBuffer& target, const FilterPart& part, const FilterProgress* progress);

}  // namespace kestro
