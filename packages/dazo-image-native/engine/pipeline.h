// One conversion from source file to output file.
#pragma once

#include <functional>

#include "dazo_image_native.h"
#include "pipeline_result.h"

namespace dazo::image {

// Points between the steps of a conversion at which its caller may act (tests change the source
// there): once the source file is open, before any of it is read; once its header is read, before
// any pixel is; and once the output is encoded, before it replaces the output path. Each may be
// empty.
struct ConversionSeams {
  std::function<void()> source_opened;
  std::function<void()> header_read;
  std::function<void()> output_encoded;
};

// Checks the operation, creates the output's folders, loads the source, applies the operation,
// cuts it to the shape, flattens, sets the resolution and metadata, and saves. Never throws a
// processing failure: every failure comes back as a result with a code and a text. A source that
// changes while it converts (cut, rewritten, or replaced under its name) fails as incomplete,
// leaving the output as it was. libvips must be started first. Safe to run on several threads at
// once.
PipelineResult process_with_vips(const DazoImageOperation& operation, const ConversionSeams& seams = {});

}  // namespace dazo::image
