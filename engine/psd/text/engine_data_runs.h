// Style and paragraph runs of imported type-tool data, found by byte search in its
// EngineData text and resolved through its font list and normal sheets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/rgb_color.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/text/text_runs.h"

namespace kestro KESTRO_API {
namespace psd {

// The runs of "/StyleRun" laid end to end from unit 0 and cut at the text's length; values a
// run dictionary lacks come from the normal style sheet, then from the defaults given.
std::optional<std::vector<PsdTextStyleRun>> extract_engine_text_runs(
    std::span<const std::uint8_t> bytes, std::string_view text, int default_size,
    RgbColor default_color, const CmykColorConverter& converter);
// The runs of "/ParagraphRun", laid out the same way.
std::optional<std::vector<PsdTextParagraphRun>> extract_engine_paragraph_runs(
    std::span<const std::uint8_t> bytes, std::string_view text);

}  // namespace psd
}  // namespace kestro
