// Text-engine inputs: a text layer's metadata keys read into the normalised text model, and
// the text forms of the geometry keys.
#include "psd/text/text_engine_inputs.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cmath>

#include "model/number_text.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_layer_metadata.h"
#include "psd/text/text_run_forms.h"

namespace kestro::psd {

namespace {

constexpr std::string_view kTextKey = "kestro.text";

// Style runs laid end to end from unit 0: a gap gets a copy of the base run, the part of a
// run that an earlier run already covers is cut off. The writers take runs as consecutive
// pieces, so without this a gap or an overlap would shift every later run.
std::vector<PsdTextStyleRun> contiguous_style_runs(const std::vector<PsdTextStyleRun>& runs,
                                                   const PsdTextStyleRun& base) {
  std::vector<PsdTextStyleRun> out;
  out.reserve(runs.size());
  std::int64_t cursor = 0;
  for (const PsdTextStyleRun& run : runs) {
    const std::int64_t end = std::int64_t{run.start} + run.length;
    if (end <= cursor) continue;
    if (run.start > cursor) {
      PsdTextStyleRun gap = base;
      gap.start = static_cast<std::int32_t>(cursor);
      gap.length = static_cast<std::int32_t>(run.start - cursor);
      out.push_back(std::move(gap));
      cursor = run.start;
    }
    PsdTextStyleRun piece = run;
    piece.start = static_cast<std::int32_t>(cursor);
    piece.length = static_cast<std::int32_t>(end - cursor);
    out.push_back(std::move(piece));
    cursor = end;
  }
  return out;
}

// Paragraph runs laid end to end from unit 0: a gap joins the run before it (the first run
// reaches back to 0), overlapping parts are cut from the later run.
std::vector<PsdTextParagraphRun> contiguous_paragraph_runs(const std::vector<PsdTextParagraphRun>& runs) {
  std::vector<PsdTextParagraphRun> out;
  out.reserve(runs.size());
  std::int64_t cursor = 0;
  for (const PsdTextParagraphRun& run : runs) {
    const std::int64_t end = std::int64_t{run.start} + run.length;
    if (end <= cursor) continue;
    if (run.start > cursor && !out.empty()) {
      out.back().length = static_cast<std::int32_t>(run.start - out.back().start);
      cursor = run.start;
    }
    PsdTextParagraphRun piece = run;
    piece.start = static_cast<std::int32_t>(cursor);
    piece.length = static_cast<std::int32_t>(end - cursor);
    out.push_back(std::move(piece));
    cursor = end;
  }
  return out;
}

std::string joined_numbers(std::span<const double> values) {
  std::string out;
  for (const double value : values) {
    if (!out.empty()) out.push_back(' ');
    append_number_text(out, value);
  }
  return out;
}

template <std::size_t N>
std::optional<std::array<double, N>> parse_numbers(std::string_view text) {
  const std::vector<std::string_view> fields = split_space_fields(text);
  if (fields.size() < N) return std::nullopt;
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<double> value = parse_double(fields[i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return values;
}

}  // namespace

std::optional<std::string_view> layer_metadata_value(const Layer& layer, std::string_view key) {
  const LayerMetadata& metadata = layer.metadata();
  const auto it = metadata.find(std::string(key));
  if (it == metadata.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::vector<PsdTextParagraphRun> paragraph_runs_for_layer(const Layer& layer, std::string_view text) {
  std::vector<PsdTextParagraphRun> runs = parse_kestro_paragraph_runs_metadata(
      layer_metadata_value(layer, "kestro.text.paragraph_runs").value_or(""), text);
  const std::size_t units = utf16_unit_count(text);
  if (text.find('\n') != std::string_view::npos && units >= 1 && runs.size() == 1 &&
      runs[0].start == 0 && static_cast<std::size_t>(runs[0].length) >= units) {
    return paragraph_runs_from_text_line_breaks(text, runs[0].justification);
  }
  return runs;
}

std::string photoshop_engine_text(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', '\r');
  // The closing CR ends the last paragraph; a text ending in a line break keeps that break
  // (an empty last paragraph) before it.
  out.push_back('\r');
  return out;
}

std::optional<PsdTextBoundsD> parse_text_bounds_metadata(std::string_view text) {
  const auto values = parse_numbers<4>(text);
  if (!values) return std::nullopt;
  return PsdTextBoundsD{(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
}

std::optional<std::array<double, 6>> parse_double_array6(std::string_view text) {
  return parse_numbers<6>(text);
}

std::optional<TextEngineInputs> text_engine_inputs_for_layer(const Layer& layer, const Rect& rect) {
  const std::optional<std::string_view> text = layer_metadata_value(layer, kTextKey);
  if (!text || text->empty()) return std::nullopt;

  PsdTextStyleRun base;
  if (const auto font = layer_metadata_value(layer, "kestro.text.font");
      font && !font->empty() && ascii_lower(*font) != "psd text") {
    base.font_family = std::string(*font);
  }
  if (const auto size = layer_metadata_value(layer, "kestro.text.size")) {
    base.font_size = std::clamp(parse_int_or(*size, 36), 1, 8192);
  }
  if (const auto color = layer_metadata_value(layer, "kestro.text.color")) {
    base.color = rgb_color_from_hex(*color).value_or(base.color);
  }
  base.bold = layer_metadata_value(layer, "kestro.text.bold") == "true";
  base.italic = layer_metadata_value(layer, "kestro.text.italic") == "true";

  TextEngineInputs inputs;
  const std::vector<PsdTextStyleRun> runs = split_single_style_run_on_line_breaks(
      parse_kestro_text_runs_metadata(layer_metadata_value(layer, "kestro.text.runs").value_or(""),
                                      *text, base),
      *text);
  inputs.style_runs = contiguous_style_runs(runs, base);
  if (inputs.style_runs.empty()) return std::nullopt;

  inputs.paragraph_runs = contiguous_paragraph_runs(paragraph_runs_for_layer(layer, *text));
  if (layer_metadata_value(layer, "kestro.text.layout") != "photoshop") {
    if (const auto value = layer_metadata_value(layer, "kestro.text.auto_leading")) {
      if (const std::optional<double> factor = parse_double(*value); factor && *factor > 0.01 && *factor < 10) {
        const double rounded = static_cast<double>(round_to_integer(*factor * 1'000'000.0)) / 1'000'000.0;
        for (PsdTextParagraphRun& run : inputs.paragraph_runs) run.auto_leading = rounded;
      }
    }
  }

  inputs.engine_text = photoshop_engine_text(*text);
  inputs.box_text = layer_metadata_value(layer, "kestro.text.flow") == "box";
  inputs.box_width = rect.width;
  inputs.box_height = rect.height;
  if (inputs.box_text) {
    const auto side = [&](std::string_view key, int fallback) {
      const int value = parse_int_or(layer_metadata_value(layer, key).value_or(""), fallback);
      return value < 2 ? 1 : value;
    };
    // The box's width keeps its fractions (a text laid out in a box 100.6 wide wraps as it
    // does there); its height is whole.
    const std::optional<double> width =
        parse_double(layer_metadata_value(layer, "kestro.text.box_width").value_or(""));
    constexpr double kWidest = std::numeric_limits<std::int32_t>::max();
    inputs.box_width = !width ? side("kestro.text.box_width", rect.width) : *width < 2 ? 1.0 : std::min(*width, kWidest);
    inputs.box_height = side("kestro.text.box_height", rect.height);
  }
  inputs.vertical = layer_metadata_value(layer, "kestro.text.orientation") == "vertical";
  inputs.font_names.reserve(inputs.style_runs.size());
  for (const PsdTextStyleRun& run : inputs.style_runs) {
    inputs.font_names.push_back(engine_font_name(run));
  }
  return inputs;
}

std::string serialize_text_bounds(const PsdTextBoundsD& bounds) {
  return serialize_double_array(std::array{bounds.left, bounds.top, bounds.right, bounds.bottom});
}

std::string serialize_double_array(const std::array<double, 4>& values) { return joined_numbers(values); }

std::string serialize_double_array(const std::array<double, 6>& values) { return joined_numbers(values); }

std::string serialize_int_array(const std::array<int, 4>& values) {
  std::string out;
  for (const int value : values) {
    if (!out.empty()) out.push_back(' ');
    out += std::to_string(value);
  }
  return out;
}

}  // namespace kestro::psd
