// The text model of a text layer read from its "kestro.text" metadata keys, normalised for
// the writers of the type-tool block and the document's text-engine block, and the text
// forms of the geometry keys.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/text/text_runs.h"

namespace kestro KESTRO_API {
namespace psd {

struct TextEngineInputs {
  std::string engine_text;  // CR line ends, always ending in CR
  // Consecutive from unit 0, without gaps or overlaps, covering the engine text.
  std::vector<PsdTextStyleRun> style_runs;
  std::vector<PsdTextParagraphRun> paragraph_runs;  // likewise
  std::vector<std::string> font_names;  // per style run: engine_font_name of the run
  bool box_text = false;
  double box_width = 0.0;  // box text: as given, fractions kept; point text: whole pixels
  double box_height = 0.0;
  bool vertical = false;
};

// Nothing when "kestro.text" is absent or empty. `rect` is the layer record's rectangle,
// the box size of point text and the fallback of box text.
std::optional<TextEngineInputs> text_engine_inputs_for_layer(const Layer& layer, const Rect& rect);

// Left, top, right, bottom with 17 significant digits, one space apart.
std::string serialize_text_bounds(const PsdTextBoundsD& bounds);
std::string serialize_double_array(const std::array<double, 4>& values);
std::string serialize_double_array(const std::array<double, 6>& values);
std::string serialize_int_array(const std::array<int, 4>& values);

}  // namespace psd
}  // namespace kestro
