// Reading the text keys of a layer's metadata, shared by the text-layer writers.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "model/layer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/text/text_runs.h"

namespace kestro::psd {

// A view of the value under the key (valid while the layer's metadata is unchanged).
std::optional<std::string_view> layer_metadata_value(const Layer& layer, std::string_view key);
// "kestro.text.paragraph_runs" over the text; a single run covering a text of several lines
// becomes one line-break paragraph per line with its alignment.
std::vector<PsdTextParagraphRun> paragraph_runs_for_layer(const Layer& layer, std::string_view text);
// LF to CR, then the closing CR that ends every engine text.
std::string photoshop_engine_text(std::string_view text);
// The first four or six space-separated numbers (strtod's forms); nothing with fewer or
// when one does not read.
std::optional<PsdTextBoundsD> parse_text_bounds_metadata(std::string_view text);
std::optional<std::array<double, 6>> parse_double_array6(std::string_view text);

}  // namespace kestro::psd
