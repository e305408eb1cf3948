// Style and paragraph runs of text layers and their versioned text forms in the layer
// metadata ("kestro.text.runs", "kestro.text.paragraph_runs"), with the colour and name
// codings those forms use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {
namespace psd {

// Ranges count UTF-16 units of the layer text (as utf8_to_utf16 counts them). A
// default-constructed run is the base run: Arial 36 black, nothing else set.
struct PsdTextStyleRun {
  std::int32_t start = 0;
  std::int32_t length = 0;
  std::string font_family = "Arial";  // empty means the default font
  double font_size = 36.0;            // pixels
  RgbColor color{0, 0, 0};
  std::string secondary_font_name;  // from font resolution; may be empty
  // The font's name in a text engine's font list (its PostScript name, "ArialMT") as read
  // from a file; empty when the font is known by its family only.
  std::string postscript_name;
  bool bold = false;
  bool italic = false;
  bool faux_bold = false;
  bool faux_italic = false;
  std::int32_t baseline_direction = 0;  // 2 or 0
  std::optional<double> leading;        // explicit line distance, in font-size units
  bool auto_leading = false;            // automatic even when a leading is present
  double tracking = 0.0;                // the EngineData /Tracking value
  double horizontal_scale = 1.0;        // 1 = 100 %
  double vertical_scale = 1.0;

  friend bool operator==(const PsdTextStyleRun&, const PsdTextStyleRun&) = default;
};

// A paragraph's alignment as the text engine numbers it (EngineData /Justification): 0 left,
// 1 right, 2 centre, then the justified settings, which differ in their last line: 3 left,
// 4 right, 5 centred, 6 justified too ("justify all").
constexpr std::int32_t kMaxParagraphJustification = 6;

struct PsdTextParagraphRun {
  std::int32_t start = 0;
  std::int32_t length = 0;
  std::int32_t justification = 0;  // 0..kMaxParagraphJustification
  double first_line_indent = 0.0;  // pixels
  double start_indent = 0.0;
  double end_indent = 0.0;
  double space_before = 0.0;
  double space_after = 0.0;
  double auto_leading = 1.2;  // automatic-leading factor
  std::string direction;      // "ltr", "rtl" or empty

  friend bool operator==(const PsdTextParagraphRun&, const PsdTextParagraphRun&) = default;
};

// A version line ("v1" to "v8", the lowest that holds the fields in use), then one
// TAB-separated line per run; no trailing newline. An empty list gives "v1".
std::string serialize_kestro_text_runs(std::span<const PsdTextStyleRun> runs);
// Likewise with "v1" to "v4".
std::string serialize_kestro_paragraph_runs(std::span<const PsdTextParagraphRun> runs);

// "0" for a value that is not finite or below 1e-6 in magnitude, else 17 significant
// digits ("36", "12.5", "0.10000000000000001"), whatever the process locale.
std::string serialize_paragraph_metric(double value);

// "#rrggbb" with lower-case digits.
std::string rgb_hex_color(RgbColor color);
// Exactly "#" and six hex digits of either case; nothing otherwise.
std::optional<RgbColor> rgb_color_from_hex(std::string_view text);

// The name under which a text engine's font list holds the run's font: its PostScript name
// when known, else its family ("Arial" for an empty family).
std::string engine_font_name(const PsdTextStyleRun& run);

// "%" and two hex digits of either case become that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

// Whether some line of a style-run form carries an explicit leading, a tracking or a
// scale other than 1 (fields 8 to 11).
bool serialized_runs_have_photoshop_leading_signals(std::string_view form);

}  // namespace psd
}  // namespace kestro
