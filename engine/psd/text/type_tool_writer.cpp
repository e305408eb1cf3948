// Type-tool block writer: the decisions to generate, reuse or keep a text layer's block, the
// geometry of generated blocks and their byte layout.
#include "psd/text/type_tool_writer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "model/layer_flags.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/psd_strings.h"
#include "psd/text/detail/engine_data_scan.h"
#include "psd/text/detail/generated_engine_data.h"
#include "psd/text/engine_data_scanning.h"
#include "psd/text/placeholder_text.h"
#include "psd/text/text_engine_inputs.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_layer_metadata.h"
#include "psd/text/text_origin_shift.h"
#include "psd/text/text_place.h"
#include "psd/text/type_tool_geometry.h"
#include "vector/text_warp.h"

namespace kestro::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

bool imported_block_named(const Layer& layer) {
  const auto source = layer_metadata_value(layer, "kestro.text.source_block");
  return source == "TySh" || source == "tySh";
}

bool text_transform_overrides_psd_template(const Layer& layer) {
  const auto own = layer_metadata_value(layer, "kestro.text.transform");
  const auto current = own ? parse_double_array6(*own) : std::nullopt;
  if (!current) return false;
  const auto imported_text = layer_metadata_value(layer, "kestro.psd.text.transform");
  const auto imported = imported_text ? parse_double_array6(*imported_text) : std::nullopt;
  if (!imported) return true;
  for (std::size_t i = 0; i < 6; ++i) {
    if (std::abs((*current)[i] - (*imported)[i]) > 1e-6) return true;
  }
  return false;
}

std::optional<double> finite_metadata_number(const Layer& layer, std::string_view key) {
  const auto value = layer_metadata_value(layer, key);
  return value ? parse_double(*value) : std::nullopt;
}

// Bounds under the key that span an area.
std::optional<PsdTextBoundsD> spanning_metadata_bounds(const Layer& layer, std::string_view key) {
  const auto value = layer_metadata_value(layer, key);
  const std::optional<PsdTextBoundsD> b = value ? parse_text_bounds_metadata(*value) : std::nullopt;
  if (!b || !(b->right > b->left) || !(b->bottom > b->top) || !std::isfinite(b->right - b->left) ||
      !std::isfinite(b->bottom - b->top)) {
    return std::nullopt;
  }
  return b;
}

// Whether the imported block, written back with a record of `rect`, would lose its point
// text's own width: read back, point text is as wide as its block's bounds, or, in a block
// without them (older files), as its record's raster, which a crop may have cut.
bool imported_block_loses_text_width(const Layer& layer, const Rect& rect) {
  if (!imported_block_named(layer) || layer_metadata_value(layer, "kestro.text.flow") == "box") return false;
  const std::optional<double> width = finite_metadata_number(layer, "kestro.text.box_width");
  if (!width) return false;
  if (const auto text = layer_metadata_value(layer, "kestro.psd.text.bounds")) {
    if (const auto bounds = parse_text_bounds_metadata(*text); bounds && bounds->right - bounds->left > 0) {
      return false;
    }
  }
  return double(std::max(rect.width, 1)) != *width;
}

bool should_preserve_imported_text_geometry(const Layer& layer, const Rect& rect) {
  const auto status = layer_metadata_value(layer, "kestro.text.raster_status");
  const bool imported = imported_block_named(layer);
  if (status == "kestro_raster" && imported) return false;
  if (text_transform_overrides_psd_template(layer)) return false;
  if (imported_block_loses_text_width(layer, rect)) return false;
  if (imported) return true;
  if (status != "kestro_raster") return true;
  return !layer_metadata_value(layer, "kestro.text.transform").has_value();
}

Bytes utf16be_text_bytes(std::string_view text) {
  Bytes bytes;
  for (const std::uint16_t unit : utf8_to_utf16(text)) {
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  }
  return bytes;
}

bool holds_string_syntax_byte(const Bytes& bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](std::uint8_t b) { return b == 0x28 || b == 0x29 || b == 0x5C; });
}

bool bytes_at(const Bytes& payload, std::size_t at, const Bytes& expected) {
  return at <= payload.size() && payload.size() - at >= expected.size() &&
         std::equal(expected.begin(), expected.end(), payload.begin() + static_cast<std::ptrdiff_t>(at));
}

// The text descriptor's "Txt " item holds the text with CR line breaks but without the
// final CR: u32 0, "Txt ", "TEXT", u32 unit count including a final zero unit, the units.
void patch_descriptor_text(Bytes& payload, const Bytes& old_units, const Bytes& new_units) {
  static const Bytes kMarker = {0, 0, 0, 0, 'T', 'x', 't', ' ', 'T', 'E', 'X', 'T'};
  const auto found = std::search(payload.begin(), payload.end(), kMarker.begin(), kMarker.end());
  if (found == payload.end()) return;
  const std::size_t count_at = static_cast<std::size_t>(found - payload.begin()) + kMarker.size();
  const std::size_t units_at = count_at + 4;
  const Bytes count = {static_cast<std::uint8_t>((old_units.size() / 2 + 1) >> 24),
                       static_cast<std::uint8_t>((old_units.size() / 2 + 1) >> 16),
                       static_cast<std::uint8_t>((old_units.size() / 2 + 1) >> 8),
                       static_cast<std::uint8_t>(old_units.size() / 2 + 1)};
  if (!bytes_at(payload, count_at, count) || !bytes_at(payload, units_at, old_units)) return;
  std::copy(new_units.begin(), new_units.end(), payload.begin() + static_cast<std::ptrdiff_t>(units_at));
}

// The imported block with its text replaced by `text` of the same UTF-16 length: the
// EngineData's text string and the text descriptor's text item, nothing else. A text whose
// UTF-16 bytes include "(", ")" or a backslash would need escapes that change the block's
// length, so such texts (old or new) are left to a generated block.
std::optional<Bytes> photoshop_type_tool_payload_from_template(const Layer& layer, std::string_view text) {
  if (!imported_block_named(layer)) return std::nullopt;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (block.key != "TySh" && block.key != "tySh") continue;
    std::string old_text;
    const auto body = engine_data_text_body(byte_text(block.payload), &old_text);
    if (!body) continue;
    const std::string old_engine = photoshop_engine_text(old_text);
    const std::string new_engine = photoshop_engine_text(text);
    const Bytes old_bytes = utf16be_text_bytes(old_engine);
    const Bytes new_bytes = utf16be_text_bytes(new_engine);
    if (old_bytes.empty() || old_bytes.size() != new_bytes.size()) continue;
    if (holds_string_syntax_byte(old_bytes) || holds_string_syntax_byte(new_bytes)) continue;

    // The string body must be exactly FE FF and the old text's units.
    const std::size_t start = body->first;
    if (body->second - start != old_bytes.size() + 2 || block.payload[start] != 0xFE ||
        block.payload[start + 1] != 0xFF || !bytes_at(block.payload, start + 2, old_bytes)) {
      continue;
    }
    Bytes payload = block.payload;
    std::copy(new_bytes.begin(), new_bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(start + 2));
    patch_descriptor_text(payload, Bytes(old_bytes.begin(), old_bytes.end() - 2),
                          Bytes(new_bytes.begin(), new_bytes.end() - 2));
    return payload;
  }
  return std::nullopt;
}

void patch_text_index(Bytes& payload, int index) {
  static const std::string_view kMarker = "TextIndexlong";
  const std::string_view text = byte_text(payload);
  const std::size_t found = text.find(kMarker);
  if (found == std::string_view::npos || payload.size() - found - kMarker.size() < 4) return;
  const auto value = static_cast<std::uint32_t>(std::max(index, 0));
  const std::size_t at = found + kMarker.size();
  payload[at] = static_cast<std::uint8_t>(value >> 24);
  payload[at + 1] = static_cast<std::uint8_t>(value >> 16);
  payload[at + 2] = static_cast<std::uint8_t>(value >> 8);
  payload[at + 3] = static_cast<std::uint8_t>(value);
}

struct Geometry {
  std::array<double, 6> transform{1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty
  PsdTextBoundsD bounds;
  PsdTextBoundsD bounding_box;
  PsdTextBoundsD box_bounds;
  std::array<std::int32_t, 4> tail{};
  bool bounding_box_set = false;

  // Moves the origin by `distance` along the text's y axis.
  void shift_origin(double distance) {
    transform[4] = text_origin_shifted(transform[4], distance, transform[2]);
    transform[5] = text_origin_shifted(transform[5], distance, transform[3]);
  }
};

void lift(PsdTextBoundsD& bounds, double distance) {
  bounds.top -= distance;
  bounds.bottom -= distance;
}

bool all_finite(const PsdTextBoundsD& b) {
  return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

double point_text_baseline_offset(const Layer& layer, const Geometry& geometry) {
  if (const auto first = finite_metadata_number(layer, "kestro.text.first_baseline"); first && *first > 1) {
    return *first;
  }
  for (const PsdTextBoundsD* box : {&geometry.bounding_box, &geometry.bounds}) {
    if (all_finite(*box) && box->bottom > 1 && box->bottom - box->top > 1) return box->bottom;
  }
  if (const auto size = layer_metadata_value(layer, "kestro.text.size")) {
    return std::max(parse_int_or(*size, 1) * 0.75, 1.0);
  }
  return 1.0;
}

// Moves the origin of horizontal point text onto its first baseline; whether it moved it.
bool place_point_text_baseline(const Layer& layer, Geometry& g) {
  const PsdTextBoundsD& box = g.bounding_box;
  if (!all_finite(box) || !(box.bottom - box.top > 1)) return false;
  const double offset = point_text_baseline_offset(layer, g);
  if (!(offset > 1)) return false;
  const auto [a, b, c, d, tx, ty] = g.transform;
  (void)a;
  (void)tx;
  const auto raster_top_text = layer_metadata_value(layer, "kestro.text.raster_top");
  const std::optional<double> raster_top = raster_top_text ? parse_double(*raster_top_text) : std::nullopt;
  bool apply = false;
  if (raster_top_text && std::abs(b) <= 1e-9 && std::abs(c) <= 1e-9 && std::abs(d) > 1e-9 && raster_top) {
    apply = std::abs(layer.bounds().y - ty - *raster_top * d) <= 1.5;
  } else {
    apply = box.top >= -0.5;
  }
  if (!apply) return false;
  g.shift_origin(offset);
  lift(g.bounds, offset);
  lift(g.bounding_box, offset);
  lift(g.box_bounds, offset);
  return true;
}

// A text read from a block whose origin the reader moved back by this engine's moves is
// written, where it still stands (the same turn and scale, the origin within a billionth), with
// the block's own origin: the moves made again land on it, or a step or two of the last digit
// away where the number read lies in a finer range of doubles than the origin moved back (box
// text's inset and baseline move it twice).
void keep_origin_as_read(const Layer& layer, Geometry& g) {
  const auto text = layer_metadata_value(layer, "kestro.psd.text.transform_as_read");
  const std::optional<std::array<double, 6>> read = text ? parse_double_array6(*text) : std::nullopt;
  if (!read) return;
  for (std::size_t i = 0; i < 4; ++i) {
    if ((*read)[i] != g.transform[i]) return;
  }
  for (std::size_t i = 4; i < 6; ++i) {
    if (!(std::abs((*read)[i] - g.transform[i]) <= 1e-9 * std::max(1.0, std::abs((*read)[i])))) return;
  }
  g.transform = *read;
}

void write_bounds_tail(BigEndianWriter& out, const Geometry& g, bool warp_active) {
  if (warp_active) {
    for (const double v : {g.bounds.left, g.bounds.top, g.bounds.right, g.bounds.bottom}) {
      write_f32(out, static_cast<float>(v));
    }
  } else {
    for (const std::int32_t v : g.tail) write_i32(out, v);
  }
}

Bytes assemble_payload(const Geometry& g, std::string_view engine_text, bool vertical,
                       std::span<const std::uint8_t> engine_data, int text_index,
                       const std::optional<TextWarp>& warp) {
  BigEndianWriter out;
  out.write_u16(1);
  for (const double v : g.transform) write_f64(out, v);
  out.write_u16(50);
  out.write_u32(16);
  write_descriptor_object_header(out, "", "TxLr", 8);
  // The descriptor's text, as Photoshop writes it, lacks the engine text's closing CR.
  write_descriptor_text_item(out, "Txt ", engine_text.substr(0, engine_text.size() - 1));
  write_descriptor_enum_item(out, "textGridding", "textGridding", "None");
  write_descriptor_enum_item(out, "Ornt", "Ornt", vertical ? "Vrtc" : "Hrzn");
  write_descriptor_enum_item(out, "AntA", "Annt", "AnCr");
  write_descriptor_object_item(out, "bounds", g.bounds);
  write_descriptor_object_item(out, "boundingBox", g.bounding_box);
  write_descriptor_raw_item(out, "EngineData", engine_data);
  write_descriptor_long_item(out, "TextIndex", std::max(text_index, 0));
  out.write_u16(1);
  out.write_u32(16);
  write_descriptor_object_header(out, "", "warp", 5);
  write_descriptor_enum_item(out, "warpStyle", "warpStyle", warp ? warp->style : "warpNone");
  write_descriptor_double_item(out, "warpValue", warp ? warp->value : 0.0);
  write_descriptor_double_item(out, "warpPerspective", warp ? warp->perspective : 0.0);
  write_descriptor_double_item(out, "warpPerspectiveOther", warp ? warp->perspective_other : 0.0);
  write_descriptor_enum_item(out, "warpRotate", "Ornt", warp && warp->orientation == "Vrtc" ? "Vrtc" : "Hrzn");
  write_bounds_tail(out, g, warp.has_value());
  return std::move(out.bytes());
}

std::optional<Bytes> generated_payload(const Layer& layer, std::string_view text, const Rect& rect,
                                       std::optional<int> text_object_index) {
  const std::optional<TextEngineInputs> inputs = text_engine_inputs_for_layer(layer, rect);
  if (!inputs) return std::nullopt;

  const auto round_side = [](double v) { return static_cast<int>(std::clamp<long long>(round_to_integer(v), INT32_MIN, INT32_MAX)); };
  const int w = inputs->box_text ? round_side(inputs->box_width) : rect.width;
  const int h = inputs->box_text ? round_side(inputs->box_height) : rect.height;
  // A box keeps its fractions: its width reads back as it was given.
  const double W = inputs->box_text ? inputs->box_width : w < 2 ? 1 : w;
  const double H = h < 2 ? 1 : h;

  std::optional<TextWarp> warp = text_warp_from_layer(layer);
  if (warp && text_warp_is_identity(*warp)) warp.reset();
  const bool vertical = layer_metadata_value(layer, "kestro.text.orientation") == "vertical";
  const bool box_text = inputs->box_text;
  // A text without pixels stands where its transform puts it; there is no raster to place
  // vertical text by.
  const bool vertical_point = vertical && !warp && !box_text && !layer.pixels().empty();
  const bool trusted = should_preserve_imported_text_geometry(layer, rect);
  // The text's own bounds in its text space, when it has them (an imported text model: a
  // new one from "set_text" drops them): a crop, turn or resize of the canvas composes the
  // transform and leaves them as they are.
  const std::optional<PsdTextBoundsD> own_bounds = spanning_metadata_bounds(layer, "kestro.psd.text.bounds");

  // Point text spans its own width, which a reader takes back from the bounds; the raster,
  // which a crop may have cut or a turn laid on its side, does not say it.
  double span = W;
  if (!box_text) {
    if (const auto own = finite_metadata_number(layer, "kestro.text.box_width"); own && *own >= 1) span = *own;
  }

  Geometry g;
  g.transform = {1, 0, 0, 1, double(rect.x), double(rect.y)};
  g.bounds = g.bounding_box = g.box_bounds = {0, 0, span, H};
  g.tail = {rect.x, rect.y, static_cast<std::int32_t>(std::int64_t{rect.x} + w),
            static_cast<std::int32_t>(std::int64_t{rect.y} + h)};

  if (vertical_point) {
    const auto size_text = layer_metadata_value(layer, "kestro.text.size");
    const double s = size_text ? std::max(parse_int_or(*size_text, 36), 1) : 36;
    const std::vector<PsdTextParagraphRun> paragraphs = paragraph_runs_for_layer(layer, text);
    const int justification = paragraphs.empty() ? 0 : paragraphs.front().justification;
    const double k = justification == 1 ? 1.0 : justification == 2 ? 0.5 : 0.0;
    const double m = s > 1 ? std::ceil(s / 4) : 1.0;
    const double half = s > 1 ? s / 2 : 0.5;
    const double dx = std::max(0.0, W - m - half);
    const double dy = std::max(0.0, H - 2 * m) * k + m;
    g.transform[4] = rect.x + dx;
    g.transform[5] = rect.y + dy;
    g.bounds = g.bounding_box = g.box_bounds = {m - dx, m - dy, W - m - dx, H - m - dy};
    g.bounds.right = g.bounds.left + span;
  } else {
    const auto own = layer_metadata_value(layer, "kestro.text.transform");
    const auto from = own ? own : layer_metadata_value(layer, "kestro.psd.text.transform");
    if (from) {
      if (const auto transform = parse_double_array6(*from)) g.transform = *transform;
    }
  }

  if (warp) {
    g.bounds = g.bounding_box = {warp->left, warp->top, warp->right, warp->bottom};
    g.bounding_box_set = true;
    const double t = warp->vertical_offset;
    if (!box_text && t > 0.5) {
      g.shift_origin(t);
      lift(g.bounds, t);
      lift(g.bounding_box, t);
      lift(g.box_bounds, t);
    }
  } else {
    g.bounding_box_set = vertical_point;
    if (const std::optional<Rect> visible = visible_pixel_local_bounds(layer.pixels())) {
      if (const auto box = visible_text_local_bounds_from_layer_pixels(layer, *visible, g.transform)) {
        g.bounding_box = *box;
        g.bounding_box_set = true;
      }
    }
  }

  bool baseline_step = !box_text;
  if (trusted) {
    if (const auto v = layer_metadata_value(layer, "kestro.psd.text.bounds")) {
      if (const auto b = parse_text_bounds_metadata(*v)) g.bounds = *b;
    }
    if (const auto v = layer_metadata_value(layer, "kestro.psd.text.bounding_box")) {
      if (const auto b = parse_text_bounds_metadata(*v)) g.bounding_box = *b;
    } else if (!g.bounding_box_set) {
      g.bounding_box = g.bounds;
    }
    if (const auto v = layer_metadata_value(layer, "kestro.psd.text.box_bounds")) {
      if (const auto b = parse_text_bounds_metadata(*v)) g.box_bounds = *b;
    } else if (box_text) {
      g.box_bounds = {0, 0, g.bounds.right, g.bounds.bottom};
    }
    if (const auto v = layer_metadata_value(layer, "kestro.psd.text.tail_bounds")) {
      const std::vector<std::string_view> fields = split_space_fields(*v);
      if (fields.size() >= 4) {
        for (std::size_t i = 0; i < 4; ++i) g.tail[i] = parse_int_or(fields[i], 0);
      }
    }
  } else {
    if (own_bounds && !vertical_point && !warp) {
      g.bounds = *own_bounds;
      if (const auto box = spanning_metadata_bounds(layer, "kestro.psd.text.bounding_box")) {
        g.bounding_box = *box;
        g.bounding_box_set = true;
      }
    }
    if (box_text) {
      const auto own_box = own_bounds ? spanning_metadata_bounds(layer, "kestro.psd.text.box_bounds") : std::nullopt;
      g.box_bounds = own_box ? *own_box : PsdTextBoundsD{0, 0, g.bounds.right, g.bounds.bottom};
    }
    if (!warp && !vertical) {
      if (const auto inset = finite_metadata_number(layer, "kestro.text.box_baseline_inset");
          inset && std::abs(*inset) >= 5e-4) {
        const double q = static_cast<double>(round_to_integer(*inset * 64.0)) / 64.0;
        if (q != 0.0) {
          g.shift_origin(q);
          lift(g.bounds, q);
          lift(g.bounding_box, q);
        }
      }
    }
    if (!box_text && !g.bounding_box_set) g.bounding_box = g.bounds;
  }
  if (baseline_step && !vertical && !(imported_block_named(layer) && trusted)) {
    const bool moved = place_point_text_baseline(layer, g);
    // Bounds made here start at the origin; where it already lies on the first baseline,
    // they start that far above it, as a reader takes the baseline back from them.
    if (!moved && !own_bounds && !warp) {
      if (const auto baseline = finite_metadata_number(layer, "kestro.text.first_baseline");
          baseline && *baseline > 5e-4) {
        lift(g.bounds, *baseline);
      }
    }
  }
  // Box text has its origin on its first baseline, the box that far above it (which puts
  // the box where it was): a reader takes the baseline back from the box.
  if (box_text && !vertical && !warp) {
    const double baseline = text_first_baseline(layer);
    if (std::isfinite(baseline) && baseline > 5e-4) {
      g.shift_origin(baseline);
      lift(g.bounds, baseline);
      lift(g.bounding_box, baseline);
      lift(g.box_bounds, baseline);
    }
  }

  keep_origin_as_read(layer, g);

  int text_index = std::max(parse_int_or(layer_metadata_value(layer, "kestro.psd.text.index").value_or(""), 0), 0);
  if (text_object_index) text_index = *text_object_index;
  const auto anti_alias_text = layer_metadata_value(layer, "kestro.text.anti_alias");
  const int anti_alias = anti_alias_text ? parse_int_or(*anti_alias_text, 3) : 3;

  std::string engine_data = generated_type_tool_engine_data(*inputs, inputs->engine_text, vertical,
                                                            box_text, g.box_bounds, anti_alias);
  const auto assemble = [&] {
    return assemble_payload(g, inputs->engine_text, vertical,
                            {reinterpret_cast<const std::uint8_t*>(engine_data.data()), engine_data.size()},
                            text_index, warp);
  };
  Bytes payload = assemble();
  if (payload.size() % 2 != 0) {
    engine_data.push_back('\n');
    payload = assemble();
  }
  return payload;
}

}  // namespace

std::vector<std::uint8_t> type_tool_payload_with_text_index(std::span<const std::uint8_t> payload, int index) {
  Bytes out(payload.begin(), payload.end());
  patch_text_index(out, index);
  return out;
}

// The block starts with its version (1) and the transform, six big-endian doubles.
std::vector<std::uint8_t> type_tool_payload_with_layer_transform(std::span<const std::uint8_t> payload,
                                                                 const Layer& layer) {
  Bytes out(payload.begin(), payload.end());
  const auto own = layer_metadata_value(layer, "kestro.text.transform");
  const std::optional<std::array<double, 6>> transform = own ? parse_double_array6(*own) : std::nullopt;
  if (!transform || out.size() < 2 + 6 * 8 || out[0] != 0 || out[1] != 1) return out;
  BigEndianWriter numbers;
  for (const double v : *transform) write_f64(numbers, v);
  std::copy(numbers.bytes().begin(), numbers.bytes().end(), out.begin() + 2);
  return out;
}

bool stand_in_keeps_type_tool_block(const Layer& layer) {
  // The block is all there is of the text, and gives it back as it was read, its width too
  // (point text whose block holds no bounds is read as wide as the least stand-in of its text).
  if (layer_metadata_value(layer, "kestro.text.source_block") != "TySh") return false;
  const auto& blocks = layer.unknown_psd_blocks();
  return std::any_of(blocks.begin(), blocks.end(),
                     [](const UnknownPsdBlock& block) { return block.key == "TySh"; }) &&
         std::none_of(blocks.begin(), blocks.end(),
                      [](const UnknownPsdBlock& block) { return block.key == "tySh"; });
}

bool text_layer_gets_generated_block(const Layer& layer, const Rect& record_rect) {
  if (!layer_is_text(layer)) {
    return false;
  }
  const auto status = layer_metadata_value(layer, "kestro.text.raster_status");
  // A text shown with a stand-in keeps the other program's block wherever it went, its
  // transform brought along: read back, the placeholder stands in again for the pixels written,
  // which are its file's own.
  if (status == "placeholder" && stand_in_keeps_type_tool_block(layer)) return false;
  // Pixels none of which shows go with a block made here: a reader stands a placeholder in
  // for a text whose pixels show nothing unless its block says this engine wrote them.
  if ((status == "placeholder" || status == "psd_raster_preview") &&
      !text_transform_overrides_psd_template(layer) && !imported_block_loses_text_width(layer, record_rect) &&
      (layer.pixels().empty() || has_visible_alpha(layer.pixels()))) {
    return false;
  }
  return true;
}

bool text_layer_keeps_photoshop_type_block(const Layer& layer, const Rect& record_rect) {
  const auto text = layer_metadata_value(layer, "kestro.text");
  return text && !text->empty() && should_preserve_imported_text_geometry(layer, record_rect) &&
         photoshop_type_tool_payload_from_template(layer, *text).has_value();
}

std::optional<std::vector<std::uint8_t>> photoshop_type_tool_payload_for_layer(
    const Layer& layer, const Rect& record_rect, std::optional<int> text_object_index) {
  const auto text = layer_metadata_value(layer, "kestro.text");
  if (!text || text->empty()) return std::nullopt;
  if (should_preserve_imported_text_geometry(layer, record_rect)) {
    if (std::optional<Bytes> reused = photoshop_type_tool_payload_from_template(layer, *text)) {
      if (text_object_index) patch_text_index(*reused, *text_object_index);
      return reused;
    }
  }
  return generated_payload(layer, *text, record_rect, text_object_index);
}

}  // namespace kestro::psd
