// The legacy type-tool block ("tySh") of text layers written by older applications: its
// transform, text, style and paragraph runs, colour and anti-alias byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/rgb_color.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/text/text_runs.h"

namespace kestro KESTRO_API {
namespace psd {

struct LegacyTypeToolInfo {
  std::array<double, 6> transform{};  // xx, xy, yx, yy, tx, ty
  std::string text;                   // UTF-8, LF line breaks
  std::vector<PsdTextStyleRun> style_runs;
  std::vector<PsdTextParagraphRun> paragraph_runs;
  RgbColor color{0, 0, 0};
  std::uint8_t anti_alias = 0;  // as stored
  bool vertical = false;        // some line is vertical
};

// Nothing for any malformed field, range violation or short block; never throws for bad
// content.
std::optional<LegacyTypeToolInfo> extract_legacy_type_tool(std::span<const std::uint8_t> payload,
                                                           const CmykColorConverter& converter);
// The engine's anti-alias code of the stored byte: 4 when it is not 0, else 0.
int legacy_type_tool_anti_alias(std::uint8_t value);

}  // namespace psd
}  // namespace kestro
