// Every corpus file read and written again: the fill, stroke and origination blocks of its
// layers and its path resources come back byte for byte, both when the kept blocks stand
// and when every vector layer and path is written afresh from the model. What a write
// cannot give back is printed with the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "model/vector_layer.h"
#include "psd/codec/image_resource_section.h"
#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/header.h"
#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_stroke_block.h"

namespace kestro::psd {
namespace {

// A block found in a file: the layer record (-1 for path resources) and the key; the
// occurrence among blocks of that key in the record tells repeated keys apart.
using Place = std::tuple<int, std::string, int>;
using Blocks = std::map<Place, std::vector<std::uint8_t>>;

bool is_fill_key(const std::string& key) { return key == "SoCo" || key == "GdFl" || key == "PtFl"; }

// The compared layer blocks, and every key each record holds.
Blocks vector_blocks_of(const std::vector<std::uint8_t>& file,
                        std::map<int, std::set<std::string>>* keys = nullptr) {
  Blocks out;
  std::map<std::pair<int, std::string>, int> seen;
  for (const test::CorpusBlock& block : test::tagged_blocks(file)) {
    if (!block.layer_level) continue;
    if (keys != nullptr) (*keys)[block.record].insert(block.key);
    if (is_fill_key(block.key) || block.key == "vstk" || block.key == "vogk") {
      out[{block.record, block.key, seen[{block.record, block.key}]++}] = block.payload;
    }
  }
  return out;
}

// Resources 1025, 2000 to 2997 and 2999 by id, name then data.
Blocks path_resources_of(const std::vector<std::uint8_t>& file) {
  Blocks out;
  const auto list = read_image_resources(test::image_resources_section(file));
  if (!list) return out;
  for (const ImageResource& r : *list) {
    if (r.id == 1025 || (r.id >= 2000 && r.id <= 2997) || r.id == 2999) {
      std::vector<std::uint8_t> bytes(r.name.begin(), r.name.end());
      bytes.push_back(0);
      bytes.insert(bytes.end(), r.data.begin(), r.data.end());
      out[{-1, std::to_string(r.id), 0}] = std::move(bytes);
    }
  }
  return out;
}

struct Difference {
  Place place;
  const char* what;  // "changed", "missing" or "added"
};

std::vector<Difference> differences(const Blocks& before, const Blocks& after) {
  std::vector<Difference> out;
  for (const auto& [place, payload] : before) {
    const auto found = after.find(place);
    if (found == after.end()) {
      out.push_back({place, "missing"});
    } else if (found->second != payload) {
      out.push_back({place, "changed"});
    }
  }
  for (const auto& [place, payload] : after) {
    if (before.count(place) == 0) out.push_back({place, "added"});
  }
  return out;
}

std::string describe(const Difference& d) {
  return "record " + std::to_string(std::get<0>(d.place)) + " " + std::get<1>(d.place) + " " + d.what;
}

// Why a fresh write may differ there, or "".
std::string reason(const Difference& d, const std::map<int, std::set<std::string>>& keys) {
  const auto record = keys.find(std::get<0>(d.place));
  if (record == keys.end()) return "";
  const std::set<std::string>& held = record->second;
  const std::string& key = std::get<1>(d.place);
  if (std::string(d.what) == "added" && is_fill_key(key) && held.count("vscg") != 0) {
    return "a fill kept in the stroke group block is written as a fill block";
  }
  if (std::string(d.what) == "missing" && key == "vogk" && held.count("SoCo") == 0 &&
      held.count("GdFl") == 0 && held.count("PtFl") == 0 && held.count("vscg") == 0) {
    return "a vector mask written afresh carries no origination records";
  }
  return "";
}

void mark_vector_layers_dirty(std::vector<Layer>& layers) {
  for (Layer& layer : layers) {
    if (layer.vector_shape() || layer.vector_mask()) mark_layer_vector_block_dirty(layer);
    mark_vector_layers_dirty(layer.children());
  }
}

// A 32-bit document's fills hold linear-light colours, and a CMYK or grayscale document's
// colours come through its profile; the document is written as 8-bit RGB, which keeps
// neither, so a changed fill or stroke block must read back, as an 8-bit RGB document's, to
// the colours read through `source`.
bool holds_the_colours_read(const Difference& d, const Blocks& before, const Blocks& after,
                            const CmykColorConverter& source) {
  const std::string& key = std::get<1>(d.place);
  if (std::string(d.what) != "changed") return false;
  if (key == "vstk") {
    const std::optional<VectorStroke> read = parse_vector_stroke_block(before.at(d.place), source, nullptr);
    return read && read == parse_vector_stroke_block(after.at(d.place), CmykColorConverter{}, nullptr);
  }
  if (!is_fill_key(key)) return false;
  const std::optional<VectorFill> read = parse_vector_fill_block(key, before.at(d.place), source);
  const std::optional<VectorFill> written =
      parse_vector_fill_block(key, after.at(d.place), CmykColorConverter{});
  if (!read || !written || read->kind != written->kind || read->color != written->color) {
    return false;
  }
  const auto colours = [](const VectorFill& fill) {
    std::vector<std::pair<float, RgbColor>> out;
    for (const GradientColorStop& stop : fill.gradient.color_stops) {
      out.emplace_back(stop.location, stop.color);
    }
    return out;
  };
  return colours(*read) == colours(*written);
}

TEST(VectorBlocksCorpus, ReadThenWrittenKeepsTheBlocksAndPathResources) {
  std::size_t files = 0, blocks = 0, resources = 0;
  std::map<std::string, std::set<std::string>> explained;
  for (const std::filesystem::path& path : test::corpus_files()) {
    const std::string name = std::filesystem::relative(path, test::corpus_dir()).string();
    if (test::corpus_read_failures().count(name) != 0) continue;
    const std::vector<std::uint8_t> bytes = test::load_file(path);
    std::map<int, std::set<std::string>> keys;
    const Blocks kept_blocks = vector_blocks_of(bytes, &keys);
    const Blocks kept_paths = path_resources_of(bytes);
    if (kept_blocks.empty() && kept_paths.empty()) continue;
    SCOPED_TRACE(name);
    ++files;
    blocks += kept_blocks.size();
    resources += kept_paths.size();
    const WriteOptions options{path.extension() == ".psb"};
    Document document = DocumentIo::read(bytes, ReadOptions{});
    const bool deep = bytes.at(22) == 0 && bytes.at(23) == 32;
    const DocumentColorTransforms profile = document_color_transforms(
        test::image_resources_section(bytes), color_mode_name(std::uint16_t(bytes.at(24) << 8 | bytes.at(25))));
    CmykColorConverter source = profile.converter();
    source.linear_light = deep;
    const bool converted = deep || source.cmyk != nullptr || source.gray != nullptr;
    const char* const kConvertedColours =
        deep ? "a 32-bit document's linear-light colours are written encoded for the 8-bit document"
             : "a CMYK or grayscale document's colours are written as its profile gave them";
    const std::vector<std::uint8_t> unchanged = DocumentIo::write_layered_rgb8(document, options);
    const Blocks unchanged_blocks = vector_blocks_of(unchanged);
    for (const Difference& d : differences(kept_blocks, unchanged_blocks)) {
      if (converted && holds_the_colours_read(d, kept_blocks, unchanged_blocks, source)) {
        explained[kConvertedColours].insert(name);
      } else {
        ADD_FAILURE() << "unchanged: " << describe(d);
      }
    }
    for (const Difference& d : differences(kept_paths, path_resources_of(unchanged))) {
      ADD_FAILURE() << "unchanged: " << describe(d);
    }

    mark_vector_layers_dirty(document.layers());
    for (DocumentPath& p : document.paths()) p.mark_dirty();
    const std::vector<std::uint8_t> fresh = DocumentIo::write_layered_rgb8(document, options);
    const Blocks fresh_blocks = vector_blocks_of(fresh);
    for (const Difference& d : differences(kept_blocks, fresh_blocks)) {
      const std::string why = converted && holds_the_colours_read(d, kept_blocks, fresh_blocks, source)
                                  ? kConvertedColours
                                  : reason(d, keys);
      if (why.empty()) {
        ADD_FAILURE() << "afresh: " << describe(d);
      } else {
        explained[why].insert(name);
      }
    }
    for (const Difference& d : differences(kept_paths, path_resources_of(fresh))) {
      ADD_FAILURE() << "afresh: " << describe(d);
    }
  }
  std::printf("%zu files, %zu fill/stroke/origination blocks and %zu path resources: equal when "
              "written unchanged\n",
              files, blocks, resources);
  for (const auto& [why, names] : explained) {
    std::printf("written afresh, %zu files differ because %s:\n", names.size(), why.c_str());
    for (const std::string& name : names) std::printf("  %s\n", name.c_str());
  }
  EXPECT_GT(blocks, 0u);
  EXPECT_GT(resources, 0u);
}

}  // namespace
}  // namespace kestro::psd
