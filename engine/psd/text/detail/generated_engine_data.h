// The EngineData text of a type-tool block generated from a layer's text model.
#pragma once

#include <string>
#include <string_view>

#include "psd/codec/descriptor_writer.h"
#include "psd/text/text_engine_inputs.h"

namespace kestro::psd {

// How the resource dictionary of generated EngineData opens. Photoshop never leaves these
// sets empty, so the fragment marks a block this engine wrote.
inline constexpr std::string_view kGeneratedResourcesOpening =
    "/KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0";

// A self-contained EngineData document: the engine text, paragraph and style runs, fixed
// grid and rendering settings, the shape (point or box) and the resource dictionary with
// the fonts of the runs.
std::string generated_type_tool_engine_data(const TextEngineInputs& inputs,
                                            std::string_view engine_text, bool vertical,
                                            bool box_text, const PsdTextBoundsD& box_bounds,
                                            int anti_alias);

// An EngineData string token: "(", FE FF, the UTF-16BE bytes of the text with a backslash
// before every byte that is "(", ")" or a backslash, ")".
std::string engine_escaped_utf16_string(std::string_view utf8);

}  // namespace kestro::psd
