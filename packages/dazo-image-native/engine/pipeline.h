// One conversion from source file to output file.
#pragma once

#include "dazo_image_native.h"
#include "pipeline_result.h"

namespace dazo::image {

// Checks the operation, creates the output's folders, loads the source, applies the operation,
// cuts it to the shape, flattens, sets the resolution and metadata, and saves. Never throws a
// processing failure: every failure comes back as a result with a code and a text. libvips must
// be started first. Safe to run on several threads at once.
PipelineResult process_with_vips(const DazoImageOperation& operation);

}  // namespace dazo::image
