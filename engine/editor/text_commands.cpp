// The "set_text" command.
#include "editor/text_commands.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/warnings.h"
#include "model/affine_transform_text.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/smart_object_layer.h"
#include "model/vector_layer.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "psd/text/font_names.h"
#include "psd/text/rich_text_html.h"
#include "psd/text/text_engine_inputs.h"
#include "psd/text/text_place.h"
#include "psd/text/text_runs.h"

namespace kestro {
namespace {

constexpr std::size_t kMaxTextBytes = 1'000'000;
constexpr const char* kTextWarning =
    "编辑后的文字由本机字体排版生成；Photoshop 重新排版可能因字体或排版引擎产生差异。";

// UTF-16 units of UTF-8 text, counted from the lead bytes without validating them.
std::int32_t utf16_length(std::string_view text) {
  std::int32_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::string upper_hex_color(const EditColor& color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const std::uint8_t channel : {color.r, color.g, color.b}) {
    out.push_back(kDigits[channel >> 4]);
    out.push_back(kDigits[channel & 0x0F]);
  }
  return out;
}

// printf's "%.6f" in the "C" locale.
std::string six_decimals(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

bool flag(const json& command, const char* key) {
  return has_member(command, key) ? required_flag(command, key) : false;
}

std::string text_member(const json& command, const char* key, const char* fallback) {
  return has_member(command, key) ? required_text(command, key) : std::string(fallback);
}

// The text with each line break ("\r\n", "\r" or "\n") as one line feed, the break of
// the layer text: a CR LF kept as it is would be two paragraph breaks in the file.
std::string with_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct FontFace {
  std::string postscript_name;
  bool bold = false;
  bool italic = false;
};

// The face of `family` under which the layer's text was read from a file that comes closest
// to the bold and italic asked without exceeding them (a bold face cannot be drawn regular;
// faux bold and italic complete a plainer one). None when the layer knows no such face.
std::optional<FontFace> known_face(const Layer& layer, const std::string& family, bool bold, bool italic) {
  if (!layer_is_text(layer)) return std::nullopt;
  const std::optional<psd::TextEngineInputs> inputs = psd::text_engine_inputs_for_layer(layer, layer.bounds());
  if (!inputs) return std::nullopt;
  std::optional<FontFace> best;
  int best_matches = -1;
  for (const psd::PsdTextStyleRun& run : inputs->style_runs) {
    if (run.postscript_name.empty() || run.font_family != family) continue;
    const psd::ResolvedPhotoshopFont resolved = psd::resolve_photoshop_font_name(run.postscript_name);
    if ((resolved.bold && !bold) || (resolved.italic && !italic)) continue;
    const int matches = int(resolved.bold == bold) + int(resolved.italic == italic);
    if (matches > best_matches) {
      best = FontFace{run.postscript_name, resolved.bold, resolved.italic};
      best_matches = matches;
    }
  }
  return best;
}

bool has_text_key_prefix(const std::string& key) {
  return key.rfind("kestro.text", 0) == 0 || key.rfind("kestro.psd.text", 0) == 0;
}

}  // namespace

void write_text(State& state, const json& command, const PixelBuffer& image) {
  Document& document = state.document;
  std::uint64_t id = 0;
  if (has_member(command, "layerId")) {
    id = id_value(command.at("layerId"));
    if (document.find_layer(id) == nullptr) fail("文字图层不存在。");
  } else {
    id = document.allocate_layer_id();
    document.add_layer(Layer(id, text_member(command, "name", "文字"), image));
    document.set_active_layer(id);
  }
  if (layer_effectively_locks_image_pixels(document.layers(), id)) fail("图层像素已锁定。");
  if (!has_member(command, "text")) fail("文字内容为空或过长。");
  const std::string sent = required_text(command, "text");
  if (sent.empty() || sent.size() > kMaxTextBytes) fail("文字内容为空或过长。");
  const std::string text = with_line_feeds(sent);
  const std::string family = text_member(command, "fontFamily", "sans-serif");
  const double size = number(command, "fontSize", 36, 1, 8192);
  const EditColor rgba = color(text_member(command, "color", "#000000"));

  Layer& layer = *document.find_layer(id);
  if (psd::kept_adjustment_kind(layer)) fail(kKeptAdjustmentMessage);
  if (layer.kind() != LayerKind::pixel || layer_is_smart_object(layer)) {
    fail("此图层不能直接改成文字。");
  }
  const bool bold = flag(command, "bold");
  const bool italic = flag(command, "italic");
  const std::optional<FontFace> face = known_face(layer, family, bold, italic);
  // Without "x" and "y" the text goes where the layer stands (a text without pixels: where
  // its text is), wherever that is: only what the host sends is held to the range.
  const std::array<std::int32_t, 2> place = psd::layer_place(layer);
  std::erase_if(layer.unknown_psd_blocks(), [](const UnknownPsdBlock& block) {
    return block.key == "TySh" || block.key == "tySh" || block.key == "Txt2";
  });
  std::erase_if(layer.metadata(), [](const auto& entry) { return has_text_key_prefix(entry.first); });

  psd::PsdTextStyleRun run;
  run.length = utf16_length(text);
  run.font_family = family;
  run.font_size = size;
  run.color = RgbColor{rgba.r, rgba.g, rgba.b};
  run.bold = bold;
  run.italic = italic;
  // The file names the face; what it lacks of the bold and italic asked is drawn faux, which
  // Photoshop and other readers take from the style sheet.
  if (face) run.postscript_name = face->postscript_name;
  run.faux_bold = bold && !(face && face->bold);
  run.faux_italic = italic && !(face && face->italic);
  psd::PsdTextParagraphRun paragraph;
  paragraph.length = run.length;
  // The text engine's own numbering: 0 left, 1 right, 2 centre, 3 to 6 justified.
  paragraph.justification = static_cast<std::int32_t>(
      std::lround(number(command, "alignment", 0, 0, psd::kMaxParagraphJustification)));
  paragraph.auto_leading = number(command, "autoLeading", 1.2, 0.1, 5);

  LayerMetadata& m = layer.metadata();
  m["kestro.text"] = text;
  m["kestro.text.font"] = family;
  m["kestro.text.size"] = std::to_string(std::llround(size));
  m["kestro.text.color"] = upper_hex_color(rgba);
  m["kestro.text.runs"] = psd::serialize_kestro_text_runs({&run, 1});
  m["kestro.text.paragraph_runs"] = psd::serialize_kestro_paragraph_runs({&paragraph, 1});
  m["kestro.text.html"] = psd::html_from_text_runs(text, {&run, 1}, {&paragraph, 1});
  m["kestro.text.raster_status"] = "kestro_raster";
  m["kestro.text.bold"] = run.bold ? "true" : "false";
  m["kestro.text.italic"] = run.italic ? "true" : "false";
  m["kestro.text.first_baseline"] = six_decimals(number(command, "baseline", size, 0, 30000));
  m["kestro.text.raster_top"] = "0";
  m["kestro.text.auto_leading"] = six_decimals(paragraph.auto_leading);
  const auto position = [&](const char* key, std::int32_t here) {
    return has_member(command, key) ? std::round(number(command, key, here, -kMaxCoordinate, kMaxCoordinate)) : double(here);
  };
  const double x = position("x", place[0]);
  const double y = position("y", place[1]);
  m["kestro.text.transform"] = serialize_layer_affine_transform({1, 0, 0, 1, x, y});
  m["kestro.text.flow"] = "box";
  m["kestro.text.box_width"] = six_decimals(number(command, "textWidth", image.width(), 1, 30000));
  m["kestro.text.box_height"] = std::to_string(image.height());
  m["kestro.text.box_baseline_inset"] = "0";

  layer.set_pixels(image);
  layer.set_bounds(Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), image.width(),
                        image.height()});
  // A shape turned into text keeps nothing a reader would draw as the shape again (its
  // fill, outline and stroke blocks); a vector mask it has besides stays.
  if (layer_holds_vector_shape(layer)) strip_layer_vector_shape(layer);
  warn(state, kTextWarning);
  document.set_active_layer(id);
}

}  // namespace kestro
