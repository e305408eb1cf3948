// The real files of the corpus: which open and which fail, agreement with the corpus
// manifest, round trips through the writer, and our render against the stored composite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <span>

#include "compositor/compositor.h"
#include "model/layer_flags.h"
#include "model/shape_drawing.h"
#include "model/vector_shape_content.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/sections.h"
#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/document/document_io.h"
#include "psd/document/engine_drawing_mark.h"
#include "psd/document/open_cost.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "support/pixel_bytes.h"

namespace kestro::psd::test {
namespace {

const std::map<std::string, std::string>& kExpectedFailures = corpus_read_failures();

std::string corpus_name(const std::filesystem::path& path) {
  return std::filesystem::relative(path, corpus_dir()).generic_string();
}

// What the manifest says of one file (made with an independent reader, psd-tools).
struct ManifestEntry {
  int layers = 0, groups = 0, hidden = 0, clipped = 0, masks = 0, vector_masks = 0;
  std::set<std::string> blends;
  std::set<std::string> kinds;
  bool has_merged = false, effects = false;
};

int number_after(const std::string& text, const std::string& key) {
  const std::string pattern = "\"" + key + "\": ";
  const std::size_t at = text.find(pattern);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + pattern.size());
}

// The quoted words of a text, such as the members of a JSON list or object.
std::set<std::string> quoted_words(const std::string& text) {
  std::set<std::string> words;
  for (std::size_t open = text.find('"'); open != std::string::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    words.insert(text.substr(open + 1, close - open - 1));
    open = text.find('"', close + 1);
  }
  return words;
}

// One JSON line per file; only the members used here are picked out.
std::map<std::string, ManifestEntry> read_manifest() {
  std::map<std::string, ManifestEntry> entries;
  std::ifstream in(corpus_dir() / "MANIFEST.jsonl");
  std::string line;
  const std::string path_key = "\"path\": \"";
  while (std::getline(in, line)) {
    const std::size_t path = line.find(path_key);
    if (path == std::string::npos || line.find("\"layers\"") == std::string::npos) {
      continue;
    }
    const std::size_t path_start = path + path_key.size();
    const std::string name = line.substr(path_start, line.find('"', path_start) - path_start);
    ManifestEntry entry;
    entry.layers = number_after(line, "layers");
    entry.hidden = number_after(line, "hidden");
    entry.clipped = number_after(line, "clipped");
    entry.masks = number_after(line, "masks");
    entry.vector_masks = number_after(line, "vmasks");
    const std::size_t kinds = line.find("\"kinds\": {") + 10;
    const std::string kind_text = line.substr(kinds, line.find('}', kinds) - kinds);
    entry.groups = number_after(kind_text, "group") + number_after(kind_text, "artboard");
    entry.kinds = quoted_words(kind_text);
    const std::size_t blend = line.find("\"blend\": [");
    if (blend != std::string::npos) {
      const std::size_t start = blend + 10;
      entry.blends = quoted_words(line.substr(start, line.find(']', start) - start));
    }
    entry.has_merged = line.find("\"has_merged\": true") != std::string::npos;
    entry.effects = line.find("\"effects\": [") != std::string::npos;
    entries[name] = entry;
  }
  return entries;
}

const char* manifest_blend_name(BlendMode mode) {
  static const char* const kNames[] = {
      "PASS_THROUGH", "NORMAL",       "MULTIPLY",    "SCREEN",        "OVERLAY",     "DARKEN",
      "LIGHTEN",      "COLOR_DODGE",  "COLOR_BURN",  "HARD_LIGHT",    "SOFT_LIGHT",  "DIFFERENCE",
      "LINEAR_BURN",  "PIN_LIGHT",    "SATURATION",  "LUMINOSITY",    "EXCLUSION",   "HUE",
      "COLOR",        "LINEAR_DODGE", "SUBTRACT",    "DIVIDE",        "VIVID_LIGHT", "LINEAR_LIGHT",
      "HARD_MIX",     "DARKER_COLOR", "LIGHTER_COLOR", "DISSOLVE"};
  return kNames[static_cast<int>(mode)];
}

struct TreeCounts {
  int layers = 0, groups = 0, hidden = 0, clipped = 0, masks = 0;
  std::set<std::string> blends;
};

void count_tree(const std::vector<Layer>& layers, TreeCounts& counts) {
  for (const Layer& layer : layers) {
    ++counts.layers;
    counts.groups += layer.kind() == LayerKind::group;
    counts.hidden += !layer.visible();
    counts.clipped += layer.clipped();
    counts.masks += layer.mask().has_value();
    if (layer.blend_mode() != BlendMode::normal && layer.blend_mode() != BlendMode::passThrough) {
      counts.blends.insert(manifest_blend_name(layer.blend_mode()));
    }
    count_tree(layer.children(), counts);
  }
}

// The record's tagged blocks (the reader stands after its mask data) hold vector data that
// the reader attaches in place of a mask rendered from it: a vector mask or shape outline,
// or a fill block.
bool carries_vector_data(BigEndianReader extra) {
  extra.skip(extra.read_u32());  // blending ranges
  const std::uint8_t name = extra.read_u8();
  extra.skip((std::size_t{name} + 4) / 4 * 4 - 1);
  while (extra.remaining() >= 12) {
    extra.skip(4);
    const std::string key = key_string(read_signature(extra));
    const std::uint32_t length = extra.read_u32();
    if (key == "vmsk" || key == "vsms" || key == "SoCo" || key == "GdFl" || key == "PtFl") return true;
    extra.skip(std::min<std::uint64_t>(length + length % 2, extra.remaining()));
  }
  return false;
}

// The manifest counts every record with mask data. The reader keeps a mask for a record
// whose mask rectangle (or real-mask rectangle) has pixels, unless that mask was rendered
// from the layer's vector mask, which stands for it, and for one whose mask rectangle is
// empty (Photoshop's white masks of fill and adjustment layers); this walker counts those
// records, independently of the reader.
// The layer records of a file: the u16 count and the records, from the layer info or the
// 16- or 32-bit layer block; empty when there are none.
std::span<const std::uint8_t> layer_records_of(const std::vector<std::uint8_t>& file, bool& psb) {
  BigEndianReader reader(file);
  reader.skip(4);
  psb = reader.read_u16() == 2;
  reader.skip(16);
  const std::uint16_t depth = reader.read_u16();
  reader.skip(2);
  reader.skip(reader.read_u32());
  reader.skip(reader.read_u32());
  const std::uint64_t section_length = psb ? reader.read_u64() : reader.read_u32();
  if (section_length < (psb ? 8u : 4u)) return {};
  BigEndianReader section(reader.read_span(section_length));
  const std::uint64_t info_length = psb ? section.read_u64() : section.read_u32();
  std::span<const std::uint8_t> info = section.read_span(info_length);
  if (info_length == 0) {
    section.skip(section.read_u32());
    const std::string target = depth == 16 ? "Lr16" : depth == 32 ? "Lr32" : "Layr";
    while (section.remaining() >= 12) {
      section.skip(4);
      const std::string key = key_string(read_signature(section));
      const std::uint64_t length =
          psb && tagged_block_length_is_u64(key) ? section.read_u64() : section.read_u32();
      if (key == target) {
        info = section.read_span(length);
        break;
      }
      section.skip(length + (4 - length % 4) % 4);
    }
  }
  return info;
}

int records_with_masks(const std::vector<std::uint8_t>& file) {
  try {
    bool psb = false;
    const std::span<const std::uint8_t> info = layer_records_of(file, psb);
    if (info.empty()) return 0;
    BigEndianReader records(info);
    const auto count = static_cast<std::int16_t>(records.read_u16());
    int masks = 0;
    for (int i = 0; i < std::abs(count); ++i) {
      records.skip(16);
      records.skip(std::size_t{records.read_u16()} * (psb ? 10 : 6));
      records.skip(12);
      BigEndianReader extra(records.read_span(records.read_u32()));
      const std::uint32_t mask_length = extra.read_u32();
      if (mask_length < 18) continue;
      BigEndianReader mask(extra.read_span(mask_length));
      std::int32_t edges[4];
      for (std::int32_t& edge : edges) edge = read_i32(mask);
      const bool empty = edges[2] <= edges[0] || edges[3] <= edges[1];
      bool pixels = !empty;
      mask.skip(1);
      const std::uint8_t flags = mask.read_u8();
      const bool rendered = (flags & 0x08) != 0 && carries_vector_data(extra);
      if (rendered) pixels = false;
      if (mask_length >= 36 && (flags & 0x18) != 0x10) {
        mask.skip(2);
        for (std::int32_t& edge : edges) edge = read_i32(mask);
        const bool real_pixels = edges[2] > edges[0] && edges[3] > edges[1];
        // A real mask without a plane stays when the rendered one makes way for vector data.
        pixels = pixels || real_pixels || (rendered && !real_pixels);
      }
      masks += pixels || (empty && !rendered);
    }
    return masks;
  } catch (const std::exception&) {
    return -1;
  }
}

// The rectangles of a file's layer records in file order (bottom first).
std::vector<Rect> record_rects(const std::vector<std::uint8_t>& file) {
  bool psb = false;
  const std::span<const std::uint8_t> info = layer_records_of(file, psb);
  std::vector<Rect> rects;
  if (info.empty()) return rects;
  BigEndianReader records(info);
  const auto count = static_cast<std::int16_t>(records.read_u16());
  for (int i = 0; i < std::abs(count); ++i) {
    std::int32_t edges[4];  // top, left, bottom, right
    for (std::int32_t& edge : edges) edge = read_i32(records);
    rects.push_back(Rect{edges[1], edges[0], edges[3] - edges[1], edges[2] - edges[0]});
    records.skip(std::size_t{records.read_u16()} * (psb ? 10 : 6));
    records.skip(12);
    records.skip(records.read_u32());
  }
  return rects;
}

// For each record the tree is written as (a group's end, its children, the group), whether
// its layer is a shape drawn from its data (a vector-mask density or feather): the engine's
// drawing, which the file holds whole, takes its place.
void drawn_from_data(const std::vector<Layer>& layers, std::vector<bool>& out) {
  for (const Layer& layer : layers) {
    if (layer.kind() == LayerKind::group) {
      out.push_back(false);
      drawn_from_data(layer.children(), out);
    }
    out.push_back(layer.vector_shape() && vector_shape_drawn_from_data(*layer.vector_shape()));
  }
}

TEST(DocumentCorpus, EveryFileOpensOrFailsAsListedAndAgreesWithTheManifest) {
  const std::map<std::string, ManifestEntry> manifest = read_manifest();
  ASSERT_FALSE(manifest.empty());
  for (const std::filesystem::path& path : corpus_files()) {
    const std::string name = corpus_name(path);
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = load_file(path);
    std::string error;
    Document document(0, 0, PixelFormat::rgb8());
    try {
      document = DocumentIo::read(bytes, {});
    } catch (const std::exception& e) {
      error = e.what();
    }
    const auto expected = kExpectedFailures.find(name);
    EXPECT_EQ(error, expected == kExpectedFailures.end() ? "" : expected->second);
    const auto entry = manifest.find(name);
    if (!error.empty() || entry == manifest.end()) {
      continue;
    }
    TreeCounts counts;
    count_tree(document.layers(), counts);
    const ManifestEntry& m = entry->second;
    // A file without layers opens as its composite, one layer "Background".
    EXPECT_EQ(counts.layers, m.layers == 0 ? 1 : m.layers);
    EXPECT_EQ(counts.groups, m.groups);
    EXPECT_EQ(counts.hidden, m.hidden);
    EXPECT_EQ(counts.clipped, m.clipped);
    // The stroke block of issue397.psd's shape does not read, so its layer keeps the mask
    // rendered from its vector data.
    EXPECT_EQ(counts.masks, records_with_masks(bytes) + (name == "psd-tools/issues/issue397.psd" ? 1 : 0));
    EXPECT_LE(counts.masks, m.masks);
    std::set<std::string> blends = m.blends;
    blends.erase("PASS_THROUGH");
    blends.erase("None");
    EXPECT_EQ(counts.blends, blends);
  }
}

std::vector<std::uint8_t> rgba_of(const PixelBuffer& pixels) {
  const std::size_t count = std::size_t(pixels.width()) * std::size_t(pixels.height());
  const std::size_t channels = pixels.format().channels;
  std::vector<std::uint8_t> out(count * 4, 255);
  const std::span<const std::uint8_t> source = pixels.data();
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < channels && c < 4; ++c) out[i * 4 + c] = source[i * channels + c];
  }
  return out;
}

bool mask_equal(const std::optional<LayerMask>& a, const std::optional<LayerMask>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->bounds == b->bounds && kestro::test::stored_bytes(a->pixels) == kestro::test::stored_bytes(b->pixels) &&
                a->default_color == b->default_color && a->disabled == b->disabled &&
                a->density == b->density && a->feather == b->feather);
}

// The blocks a read does not turn into layer settings, in order.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> uninterpreted(const Layer& layer) {
  static const std::set<std::string> kModel = {"luni", "lspf", "lmgm", "infx", "clbl", "iOpa", "brst"};
  static const std::set<std::string> kAdjustment = {"levl", "curv", "hue2", "nvrt", "post",
                                                    "thrs", "brit", "blnc", "CgEd", "klAD"};
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (kModel.count(block.key) || (layer.kind() == LayerKind::adjustment && kAdjustment.count(block.key)) ||
        (layer.kind() == LayerKind::group && (block.key == "lsct" || block.key == "lsdk"))) {
      continue;
    }
    out.emplace_back(block.key, block.payload);
  }
  return out;
}

void expect_same_layers(const std::vector<Layer>& a, const std::vector<Layer>& b, Rect canvas) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Layer& x = a[i];
    const Layer& y = b[i];
    SCOPED_TRACE(x.name());
    EXPECT_EQ(x.name(), y.name());
    ASSERT_EQ(x.kind(), y.kind());
    if (x.kind() == LayerKind::pixel) {
      // A shape's drawing (the file holds it whole).
      const Layer x_drawn = layer_with_whole_shape_drawing(x, canvas);
      const Layer y_drawn = layer_with_whole_shape_drawing(y, canvas);
      EXPECT_EQ(x_drawn.bounds(), y_drawn.bounds());
      EXPECT_TRUE(rgba_of(x_drawn.pixels()) == rgba_of(y_drawn.pixels()));
    }
    EXPECT_EQ(x.visible(), y.visible());
    EXPECT_EQ(x.opacity(), y.opacity());
    EXPECT_EQ(x.fill_opacity(), y.fill_opacity());
    EXPECT_EQ(x.blend_mode(), y.blend_mode());
    EXPECT_EQ(x.clipped(), y.clipped());
    EXPECT_EQ(x.lock_flags(), y.lock_flags());
    // A shape the engine drew (the file stored no pixels for it) is written with those
    // pixels, which the file then shows, or which the engine draws again (a vector-mask
    // density or feather the pixels cannot hold); read back, such pixels may be left
    // unchecked against the engine's drawing until something needs it.
    const auto as_stored = [](LayerMetadata metadata) {
      const auto drawn = metadata.find("kestro.vector.raster_status");
      if (drawn != metadata.end() && drawn->second == "kestro_raster") drawn->second = "psd_raster_preview";
      metadata.erase("kestro.vector.drawing_unchecked");
      return metadata;
    };
    EXPECT_EQ(as_stored(x.metadata()), as_stored(y.metadata()));
    // What the record says beyond the pixels: its flags, its mask's presence and place,
    // and the mask data's parameters (the vector mask's density and feather among them).
    EXPECT_EQ(layer_psd_record_flags(x), layer_psd_record_flags(y));
    ASSERT_EQ(x.mask().has_value(), y.mask().has_value());
    if (x.mask()) {
      EXPECT_EQ(x.mask()->bounds, y.mask()->bounds);
      EXPECT_TRUE(mask_parameters_for_write(x) == mask_parameters_for_write(y));
    }
    EXPECT_TRUE(mask_equal(x.mask(), y.mask()));
    EXPECT_EQ(x.raw_psd_blending_ranges(), y.raw_psd_blending_ranges());
    EXPECT_TRUE(uninterpreted(x) == uninterpreted(y));
    EXPECT_EQ(photoshop_lfx2_layer_style_payload(x.layer_style()),
              photoshop_lfx2_layer_style_payload(y.layer_style()));
    expect_same_layers(x.children(), y.children(), canvas);
  }
}

TEST(DocumentCorpus, RoundTripsKeepLayersAndBlocksAndWriteStably) {
  for (const std::filesystem::path& path : corpus_files()) {
    const std::string name = corpus_name(path);
    if (kExpectedFailures.count(name)) continue;
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = load_file(path);
    const Document original = DocumentIo::read(bytes, {});
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      const std::vector<std::uint8_t> first = DocumentIo::write_layered_rgb8(original, {psb});
      const Document again = DocumentIo::read(first, {});
      EXPECT_EQ(again.metadata().values.at("psd.version"), psb ? "PSB" : "PSD");
      expect_same_layers(original.layers(), again.layers(), Rect::from_size(original.width(), original.height()));
      const auto keys = [](const SharedPsdBlocks& blocks) {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
        for (const UnknownPsdBlock& block : blocks) out.emplace_back(block.key, block.payload);
        return out;
      };
      EXPECT_TRUE(keys(original.metadata().psd_blocks) == keys(again.metadata().psd_blocks));
      EXPECT_EQ(original.metadata().raw_global_layer_mask_info,
                again.metadata().raw_global_layer_mask_info);
      EXPECT_EQ(original.channels().size(), again.channels().size());
      const auto patterns = [](const PatternStore& store) {
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
        for (const PatternResource& p : store.resources) out.emplace_back(p.id, kestro::test::stored_bytes(p.tile));
        return out;
      };
      EXPECT_TRUE(patterns(original.metadata().patterns) == patterns(again.metadata().patterns));
      EXPECT_TRUE(first == DocumentIo::write_layered_rgb8(again, {psb}));
      // What the read of the file charged is what the document it was written from counts.
      ReadOptions options;
      ReadCharges charges;
      options.charges = &charges;
      DocumentIo::read(first, options);
      EXPECT_EQ(charges.kept, open_cost(original).kept());
      EXPECT_LE(charges.work, open_cost(original).work);
      // Every record keeps the rectangle it had, but where the source held no pixels, or the
      // file holds the engine's drawing of a shape in place of what the source stored.
      const std::vector<Rect> source = record_rects(bytes);
      const std::vector<Rect> written = record_rects(first);
      std::vector<bool> drawn;
      drawn_from_data(original.layers(), drawn);
      if (source.size() == written.size() && drawn.size() == source.size()) {
        for (std::size_t r = 0; r < source.size(); ++r) {
          if (!source[r].empty() && !drawn[r]) {
            EXPECT_EQ(written[r], source[r]) << "record " << r;
          }
        }
      }
    }
  }
}

// Files the engine does not render to 40 dB, and why; each is still measured and printed.
// Gray and CMYK files: Photoshop adjusts the gray or ink values and converts the result
// through the file's profile; the engine converts every layer to RGB on reading and adjusts
// the converted colours.
const std::map<std::string, std::string> kKnownRenderShortfalls = {
    {"psd-tools/adjustments/brightnesscontrast_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/brightnesscontrast_legacy_grayscale.psd",
     "adjusted after the gray profile"},
    {"psd-tools/adjustments/curves_cmyk.psd", "ink curves applied to RGB after the CMYK profile"},
    {"psd-tools/adjustments/curves_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/invert_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/levels_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/posterize_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/posterize_16bits_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/threshold_grayscale.psd", "adjusted after the gray profile"},
    {"psd-tools/adjustments/threshold_16bits_grayscale.psd", "adjusted after the gray profile"},
    // Photoshop posterizes and thresholds 16-bit values; the engine reads them as 8 bits, so
    // colours within half an 8-bit step of a bin edge or of the threshold land on the other
    // side (8-bit files render identically).
    {"psd-tools/adjustments/posterize_16bits_rgb.psd", "posterized at 16 bits by Photoshop"},
    {"psd-tools/adjustments/threshold_16bits_rgb.psd", "thresholded at 16 bits by Photoshop"},
    // Fully covered pixels match; at the soft edges, where the backdrop is the lighter
    // colour, Photoshop still moves part way toward the child's colour.
    {"psd-tools/passthrough_fill_blendmode.psd",
     "lighter colour at soft edges inside a pass-through group with fill opacity"},
    // Photoshop lays a 32-bit document's composite over white in linear light; this
    // comparison lays our render over white in encoded values, so soft edges differ (the
    // deep composite test compares in the file's own terms, where the render matches).
    {"webtoon-psd/errors/image-depth-32.psd", "32-bit composite laid over white in linear light"},
};

// Files outside the strict set (they hold shapes or vector masks, whose stored pixels the
// engine draws) that must still come close to Photoshop's composite, and the figure each
// reaches: the cases Photoshop's own composite decides.
const std::map<std::string, double> kRenderFloors = {
    // Divide of a black source over a black backdrop stays black.
    {"psd-tools/blend-modes/divide.psd", 55.0},
    {"psd-tools/blend-modes/rgb-blend-modes.psd", 40.0},
    // A pass-through group as a clipping base: its children and the layers clipped to it
    // keep blending with what lies below it.
    {"psd-tools/clipping-mask4.psd", 60.0},
    {"psd-tools/passthrough_clipping_mask_blendmode.psd", 60.0},
    // Levels and curves of a grayscale file take the gray channel's records (the rest of
    // the gap: Photoshop adjusts before the gray profile, the engine after it).
    {"psd-tools/adjustments/curves_grayscale.psd", 28.0},
    {"psd-tools/adjustments/levels_grayscale.psd", 26.0},
    // Shapes with a vector-mask density below 255 (the fill shows beyond the outline) and a
    // vector-mask feather, which their stored pixels do not hold.
    {"psd-tools/layer_mask_data.psb", 47.5},
    {"psd-tools/layer_mask_data.psd", 50.5},
};

// Files whose every layer is a pixel layer, a group or an adjustment the engine renders,
// with no effects: their render must match Photoshop's stored composite.
bool renderable_by_the_engine(const ManifestEntry& entry) {
  static const std::set<std::string> kKinds = {"pixel", "group", "levels", "curves",
                                               "huesaturation", "colorbalance", "invert",
                                               "posterize", "threshold", "brightnesscontrast"};
  if (entry.effects || entry.layers == 0 || entry.vector_masks > 0) return false;
  for (const std::string& kind : entry.kinds) {
    if (!kKinds.count(kind)) return false;
  }
  return true;
}

// Our render laid over white by its coverage against the stored composite: the PSNR of the
// RGB channels (the way the manifest measures psd-tools), the largest difference, and the
// pixels more than kRenderOffLevels apart with the rectangle that holds them.
constexpr int kRenderOffLevels = 8;

struct RenderComparison {
  double psnr = 99.0;
  int worst = 0;
  std::size_t off = 0;
  int left = 0, top = 0, right = -1, bottom = -1;  // of the pixels off; right < left: none
};

RenderComparison compare_over_white(const PixelBuffer& ours, const std::vector<std::uint8_t>& coverage,
                                    const PixelBuffer& stored) {
  const std::span<const std::uint8_t> a = ours.data();
  const std::span<const std::uint8_t> b = stored.data();
  const int width = ours.width();
  const std::size_t count = std::size_t(width) * std::size_t(ours.height());
  RenderComparison out;
  out.left = width;
  out.top = ours.height();
  double error = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double alpha = coverage.empty() ? 1.0 : coverage[i] / 255.0;
    int pixel_worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const double value = std::round(a[i * 3 + c] * alpha + 255.0 * (1 - alpha));
      const double diff = value - b[i * 3 + c];
      error += diff * diff;
      pixel_worst = std::max(pixel_worst, int(std::abs(diff)));
    }
    out.worst = std::max(out.worst, pixel_worst);
    if (pixel_worst > kRenderOffLevels) {
      ++out.off;
      const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
      out.left = std::min(out.left, x);
      out.right = std::max(out.right, x);
      out.top = std::min(out.top, y);
      out.bottom = std::max(out.bottom, y);
    }
  }
  const double mse = error / double(count * 3);
  out.psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
  return out;
}

// One row of the printed table: PSNR, largest difference, share of pixels more than
// kRenderOffLevels apart and the rectangle (x, y, width, height) that holds them, the file,
// and what is asked of it.
void print_render_row(const RenderComparison& r, std::size_t pixels, const std::string& name,
                      const std::string& asked) {
  char where[48] = "-";
  if (r.right >= r.left) {
    std::snprintf(where, sizeof where, "%d,%d %dx%d", r.left, r.top, r.right - r.left + 1,
                  r.bottom - r.top + 1);
  }
  std::printf("%6.2f %4d %6.2f%%  %-20s %s  [%s]\n", r.psnr, r.worst,
              100.0 * double(r.off) / double(pixels), where, name.c_str(), asked.c_str());
}

TEST(DocumentCorpus, RenderMatchesTheStoredComposite) {
  const std::map<std::string, ManifestEntry> manifest = read_manifest();
  std::printf("Our render over white against the stored composite; \"off\": pixels more than %d "
              "levels apart, \"where\": the rectangle holding them.\n",
              kRenderOffLevels);
  std::printf("%6s %4s %7s  %-20s %s  [%s]\n", "PSNR", "max", "off", "where", "file", "asked");
  std::size_t files = 0, reaching = 0;
  for (const std::filesystem::path& path : corpus_files()) {
    const std::string name = corpus_name(path);
    const auto entry = manifest.find(name);
    if (kExpectedFailures.count(name) || entry == manifest.end() || !entry->second.has_merged) {
      continue;
    }
    const std::vector<std::uint8_t> bytes = load_file(path);
    ReadOptions options;
    options.keep_merged_composite = true;
    const Document document = DocumentIo::read(bytes, options);
    if (!document.metadata().saved_composite) continue;
    std::vector<std::uint8_t> coverage;
    const PixelBuffer ours = Compositor{}.flatten_rgb8(document, &coverage);
    const auto shortfall = kKnownRenderShortfalls.find(name);
    const bool strict = renderable_by_the_engine(entry->second) && shortfall == kKnownRenderShortfalls.end();
    const RenderComparison r =
        compare_over_white(ours, coverage, *document.metadata().saved_composite);
    // A grayscale document has no colour to show, whatever its layers adjust.
    if (document.metadata().values.at("psd.color_mode") == "Grayscale") {
      const std::span<const std::uint8_t> rgb = ours.data();
      std::size_t tinted = 0;
      for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        tinted += rgb[i] != rgb[i + 1] || rgb[i] != rgb[i + 2];
      }
      EXPECT_EQ(tinted, 0u) << name;
    }
    const auto floor = kRenderFloors.find(name);
    std::string asked = strict ? "40 dB" : "not required";
    if (floor != kRenderFloors.end()) {
      char figure[32];
      std::snprintf(figure, sizeof figure, "%g dB", floor->second);
      asked = figure;
    }
    if (shortfall != kKnownRenderShortfalls.end()) asked += ": " + shortfall->second;
    print_render_row(r, std::size_t(ours.width()) * std::size_t(ours.height()), name, asked);
    ++files;
    reaching += r.psnr >= 40.0;
    if (strict) {
      EXPECT_GE(r.psnr, 40.0) << name;
    }
    if (floor != kRenderFloors.end()) {
      EXPECT_GE(r.psnr, floor->second) << name;
    }
  }
  std::printf("%zu of %zu files reach 40 dB.\n", reaching, files);
}

void describe_layers(const std::vector<Layer>& layers, Rect canvas, std::string& json) {
  for (const Layer& held : layers) {
    // As written: a shape with its whole drawing.
    const Layer layer = layer_with_whole_shape_drawing(held, canvas);
    const bool group = layer.kind() == LayerKind::group;
    const int w = layer.kind() == LayerKind::pixel ? layer.pixels().width() : 0;
    const int h = layer.kind() == LayerKind::pixel ? layer.pixels().height() : 0;
    std::string name;
    for (const char c : layer.name()) {
      if (c == '"' || c == '\\') name += '\\';
      if (static_cast<unsigned char>(c) < 0x20) continue;
      name += c;
    }
    json += std::string(json.back() == '[' ? "" : ",") + "{\"name\":\"" + name +
            "\",\"group\":" + (group ? "true" : "false") + ",\"w\":" + std::to_string(w) +
            ",\"h\":" + std::to_string(h) + ",\"pixels\":" + (w > 0 && h > 0 ? "true" : "false") +
            "}";
    describe_layers(layer.children(), canvas, json);
  }
}

bool psd_tools_installed() {
  return std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") == 0;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes every corpus file that opens into `directory` as PSD or PSB, each with NAME.json:
// the source, whether psd-tools reads the source, the canvas and the layers we wrote.
void write_corpus_for_peers(const std::filesystem::path& directory, bool psb,
                            bool with_composite) {
  const std::map<std::string, ManifestEntry> manifest = read_manifest();
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  for (const std::filesystem::path& path : corpus_files()) {
    const std::string name = corpus_name(path);
    if (kExpectedFailures.count(name)) continue;
    Document document = DocumentIo::read(load_file(path), {});
    std::string stem = name;
    std::replace(stem.begin(), stem.end(), '/', '_');
    write_bytes(directory / (stem + (psb ? ".psb" : ".psd")),
                DocumentIo::write_layered_rgb8(document, {psb}));
    std::string json = std::string("{\"source\":\"") + path.string() + "\",\"psd_tools\":" +
                       (manifest.count(name) ? "true" : "false") +
                       ",\"width\":" + std::to_string(document.width()) +
                       ",\"height\":" + std::to_string(document.height()) + ",\"layers\":[";
    // As written: a shape the engine drew holds its drawing over the canvas where its colour
    // beyond shows.
    std::vector<Layer> written = document.layers();
    const Rect canvas = Rect::from_size(document.width(), document.height());
    mark_engine_drawings(written, canvas);
    describe_layers(written, canvas, json);
    std::ofstream(directory / (stem + ".json")) << json << "]}";
    if (!with_composite) continue;
    // The composite the file holds is the document as it shows, a document read from a
    // 32-bit file blended in linear light.
    std::vector<std::uint8_t> coverage;
    const PixelBuffer rgb = Compositor{}.flatten_rgb8(document, &coverage);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
      rgba.insert(rgba.end(), {rgb.data()[i * 3], rgb.data()[i * 3 + 1], rgb.data()[i * 3 + 2],
                               coverage[i]});
    }
    write_bytes(directory / (stem + ".rgba"), rgba);
  }
}

int run_peer_check(const std::filesystem::path& directory) {
  const std::string command = "/usr/bin/python3 " DAZO_SOURCE_DIR "/tests/psd/document/check_psd_peers.py " +
                              directory.string();
  return std::system(command.c_str());
}

// Every corpus file that opens is written again and handed to psd-tools and ImageMagick
// (tests/psd/document/check_psd_peers.py), with what we wrote: the layers and our composite.
// psd-tools could not open some sources (the manifest has no entry for them); the blocks
// that stopped it are kept in our files too, so only ImageMagick checks those.
TEST(DocumentCorpus, PeersReadWhatWeWrite) {
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "psd_peers";
  write_corpus_for_peers(directory, false, true);
  EXPECT_EQ(run_peer_check(directory), 0);
}

// The same files written as PSB open in psd-tools with the same layers: the tagged blocks
// that PSB gives 8-byte lengths have them.
TEST(DocumentCorpus, PsdToolsReadsEveryPsbWeWrite) {
  if (!psd_tools_installed()) GTEST_SKIP() << "psd-tools is not installed for /usr/bin/python3";
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "psb_peers";
  write_corpus_for_peers(directory, true, false);
  EXPECT_EQ(run_peer_check(directory), 0);
}

}  // namespace
}  // namespace kestro::psd::test
