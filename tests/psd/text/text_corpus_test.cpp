// Text layers of the real corpus files: what we read against psd-tools, unchanged documents
// written back with their text blocks byte for byte, and edited texts that psd-tools reads
// back from our files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "psd/codec/psd_strings.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/text/font_names.h"
#include "psd/text/text_engine_block.h"
#include "psd/text/text_engine_inputs.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_run_forms.h"
#include "psd/text/text_runs.h"
#include "support/psd_tools_text.h"

namespace kestro::psd::test {
namespace {

using PeerLayer = kestro::test::PsdToolsTextLayer;
using PeerRun = kestro::test::PsdToolsTextRun;

std::map<std::string, std::vector<PeerLayer>> psd_tools_text_layers(const std::vector<std::string>& paths) {
  return kestro::test::psd_tools_text_layers_of(paths);
}

// Leaves in layer-record order: children bottom to top, depth first.
void collect_text_layers(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    collect_text_layers(layer.children(), out);
    if (layer.metadata().count("kestro.text") != 0) out.push_back(&layer);
  }
}

std::vector<Layer*> mutable_text_layers(std::vector<Layer>& layers) {
  std::vector<Layer*> out;
  std::function<void(std::vector<Layer>&)> walk = [&](std::vector<Layer>& list) {
    for (Layer& layer : list) {
      walk(layer.children());
      if (std::as_const(layer).metadata().count("kestro.text") != 0) out.push_back(&layer);
    }
  };
  walk(layers);
  return out;
}

std::string meta(const Layer& layer, const char* key) {
  const auto it = layer.metadata().find(key);
  return it == layer.metadata().end() ? std::string() : it->second;
}

std::string with_cr(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  return text;
}

// Corpus files with a type-tool block, by name relative to the corpus.
std::vector<std::filesystem::path> text_corpus_files() {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& path : corpus_files()) {
    for (const CorpusBlock& block : tagged_blocks(load_file(path))) {
      if (block.key == "TySh" || block.key == "tySh") {
        files.push_back(path);
        break;
      }
    }
  }
  return files;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(TextCorpus, TextLayersReadAsPsdToolsReadsThem) {
  const std::vector<std::filesystem::path> files = text_corpus_files();
  EXPECT_GE(files.size(), 17u);
  std::vector<std::string> paths;
  for (const auto& path : files) paths.push_back(path.string());
  const auto peers = psd_tools_text_layers(paths);
  std::size_t layers_checked = 0;
  std::size_t runs_checked = 0;
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.string());
    const Document document = DocumentIo::read(load_file(path), {});
    std::vector<const Layer*> ours;
    collect_text_layers(document.layers(), ours);
    const auto peer = peers.find(path.string());
    ASSERT_NE(peer, peers.end());
    ASSERT_EQ(ours.size(), peer->second.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const Layer& layer = *ours[i];
      const PeerLayer& expected = peer->second[i];
      SCOPED_TRACE(layer.name());
      const std::string text = meta(layer, "kestro.text");
      EXPECT_EQ(with_cr(text), expected.text);
      EXPECT_EQ(meta(layer, "kestro.psd.text.transform"), serialize_double_array(expected.transform));
      EXPECT_EQ(meta(layer, "kestro.psd.text.bounds"), serialize_double_array(expected.bounds));
      EXPECT_EQ(parse_kestro_paragraph_runs_metadata(meta(layer, "kestro.text.paragraph_runs"), text)[0].justification,
                expected.justification);
      if (expected.box) {
        EXPECT_EQ(meta(layer, "kestro.text.flow"), "box");
        // The box keeps its fractions, to the six decimals the key holds.
        EXPECT_NEAR(std::stod(meta(layer, "kestro.text.box_width")), expected.box->first, 5e-7);
        EXPECT_EQ(meta(layer, "kestro.text.box_height"), std::to_string(expected.box->second));
      } else {
        EXPECT_EQ(meta(layer, "kestro.text.flow"), "point");
      }
      const std::vector<PsdTextStyleRun> runs =
          parse_kestro_text_runs_metadata(meta(layer, "kestro.text.runs"), text, PsdTextStyleRun{});
      // psd-tools lists the runs of the engine text, whose final CR may have a run of its own.
      std::vector<PeerRun> peer_runs;
      std::int64_t start = 0;
      for (const PeerRun& run : expected.runs) {
        if (run.length > 0 && start < static_cast<std::int64_t>(utf16_unit_count(text))) peer_runs.push_back(run);
        start += run.length;
      }
      ASSERT_EQ(runs.size(), peer_runs.size());
      std::int64_t left = static_cast<std::int64_t>(utf16_unit_count(text));
      for (std::size_t r = 0; r < runs.size(); ++r) {
        const PeerRun& run = peer_runs[r];
        EXPECT_EQ(runs[r].length, std::min<std::int64_t>(run.length, left)) << "run " << r;
        left -= runs[r].length;
        // A run without a font of its own takes the normal style sheet's, which psd-tools
        // does not report.
        if (!run.font.empty()) {
          EXPECT_EQ(runs[r].font_family, heuristic_resolved_photoshop_font(run.font).family) << "run " << r;
        }
        if (run.size) {
          EXPECT_EQ(runs[r].font_size, std::clamp(*run.size, 1.0, 8192.0)) << "run " << r;
        }
        if (run.color) {
          const std::array<int, 3>& c = *run.color;
          EXPECT_EQ(runs[r].color, (RgbColor{std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])}))
              << "run " << r;
        }
        ++runs_checked;
      }
      ++layers_checked;
    }
  }
  std::printf("text layers compared with psd-tools: %zu in %zu files, %zu style runs\n", layers_checked,
              files.size(), runs_checked);
  EXPECT_GE(layers_checked, 45u);
}

// The text blocks of every layer record and of the document, in file order.
std::vector<CorpusBlock> text_blocks(const std::vector<std::uint8_t>& file) {
  std::vector<CorpusBlock> blocks;
  for (CorpusBlock& block : tagged_blocks(file)) {
    if (block.key == "TySh" || block.key == "tySh" || block.key == "Txt2") blocks.push_back(std::move(block));
  }
  return blocks;
}

TEST(TextCorpus, UnchangedDocumentsWriteTheirTextBlocksBackByteForByte) {
  std::size_t blocks = 0;
  for (const std::filesystem::path& path : text_corpus_files()) {
    SCOPED_TRACE(path.string());
    const std::vector<std::uint8_t> original = load_file(path);
    const Document document = DocumentIo::read(original, {});
    WriteOptions options;
    options.psb = path.extension() == ".psb";
    const std::vector<CorpusBlock> before = text_blocks(original);
    const std::vector<CorpusBlock> after = text_blocks(DocumentIo::write_layered_rgb8(document, options));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(before[i].key, after[i].key);
      EXPECT_TRUE(before[i].payload == after[i].payload) << before[i].key << " of " << before[i].layer_name;
      ++blocks;
    }
  }
  std::printf("text blocks written back unchanged: %zu\n", blocks);
}

// Photoshop's text-engine blocks in the numeric-key form parse into one tree that writes
// back byte for byte; the older named-key form does not parse (and is kept as read).
TEST(TextCorpus, TextEngineBlocksParseAndSerializeByteForByte) {
  std::size_t parsed = 0;
  std::size_t other_form = 0;
  for (const std::filesystem::path& path : text_corpus_files()) {
    SCOPED_TRACE(path.string());
    for (const CorpusBlock& block : tagged_blocks(load_file(path))) {
      if (block.key != "Txt2") continue;
      const std::optional<TextEngineBlock> engine = TextEngineBlock::parse(block.payload);
      if (!engine) {
        EXPECT_EQ(std::string(block.payload.begin(), block.payload.begin() + 19), " /DocumentResources");
        ++other_form;
        continue;
      }
      EXPECT_TRUE(engine->serialize() == block.payload);
      EXPECT_GT(engine->object_count(), 0u);
      ++parsed;
    }
  }
  std::printf("text-engine blocks: %zu parsed and written back unchanged, %zu in the named-key form\n", parsed,
              other_form);
  EXPECT_GE(parsed, 15u);
}

// Edits that keep the text's UTF-16 length patch the imported block in place; texts with
// parentheses get a generated block. psd-tools reads the new texts from our files.
TEST(TextCorpus, EditedTextsArePatchedOrGeneratedAndReadByPsdTools) {
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "text_corpus_edits";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  std::map<std::string, std::vector<std::string>> expected_texts;
  std::size_t patched = 0;
  std::size_t generated = 0;
  for (const std::filesystem::path& path : text_corpus_files()) {
    SCOPED_TRACE(path.string());
    const std::vector<std::uint8_t> original = load_file(path);
    Document document = DocumentIo::read(original, {});
    std::vector<Layer*> layers = mutable_text_layers(document.layers());
    std::vector<std::string> texts;
    std::vector<std::string> old_texts;
    for (std::size_t i = 0; i < layers.size(); ++i) {
      Layer& layer = *layers[i];
      std::string text = meta(layer, "kestro.text");
      old_texts.push_back(with_cr(text));
      // Every ASCII letter becomes the next one; every other layer also gets a parenthesis.
      for (char& c : text) {
        if ((c >= 'a' && c < 'z') || (c >= 'A' && c < 'Z')) ++c;
      }
      if (i % 2 == 1) text = "(" + text.substr(1);
      layer.metadata()["kestro.text"] = text;
      layer.metadata().erase("kestro.text.raster_status");
      texts.push_back(with_cr(text));
    }
    WriteOptions options;
    options.psb = path.extension() == ".psb";
    const std::vector<std::uint8_t> written = DocumentIo::write_layered_rgb8(document, options);
    std::string stem = path.parent_path().filename().string() + "_" + path.filename().string();
    write_file(directory / stem, written);
    expected_texts[(directory / stem).string()] = texts;

    // Record by record: the patched blocks keep their length and differ from the original
    // only inside the text's UTF-16 bytes.
    std::vector<CorpusBlock> before, after;
    for (CorpusBlock& block : tagged_blocks(original)) if (block.key == "TySh") before.push_back(block);
    for (CorpusBlock& block : tagged_blocks(written)) if (block.key == "TySh") after.push_back(block);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      const std::vector<std::uint8_t>& a = before[i].payload;
      const std::vector<std::uint8_t>& b = after[i].payload;
      const std::string text = texts[i];
      // Bytes that EngineData strings escape ("(", ")", "\\") in the UTF-16 of either text.
      const auto escaped = [](const std::string& utf8) {
        for (const std::uint16_t unit : utf8_to_utf16(utf8)) {
          for (const int byte : {unit >> 8, unit & 0xFF}) {
            if (byte == 0x28 || byte == 0x29 || byte == 0x5C) return true;
          }
        }
        return false;
      };
      const bool parenthesis = escaped(text) || escaped(old_texts[i]);
      const std::string engine_fragment = "/KinsokuSet [ ] /MojiKumiSet [ ]";
      const bool ours = std::search(b.begin(), b.end(), engine_fragment.begin(), engine_fragment.end()) != b.end();
      if (parenthesis) {
        EXPECT_TRUE(ours);
        ++generated;
        continue;
      }
      ASSERT_EQ(a.size(), b.size());
      EXPECT_FALSE(ours);
      // Every changed byte lies in a copy of the old text's UTF-16 bytes (CR line breaks).
      std::vector<std::uint8_t> old_bytes;
      for (const std::uint16_t unit : utf8_to_utf16(old_texts[i])) {
        old_bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        old_bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      }
      std::vector<bool> inside(a.size(), false);
      for (auto at = a.begin(); (at = std::search(at, a.end(), old_bytes.begin(), old_bytes.end())) != a.end(); ++at) {
        std::fill_n(inside.begin() + (at - a.begin()), old_bytes.size(), true);
      }
      std::size_t changed = 0;
      for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        ++changed;
        EXPECT_TRUE(inside[k]) << "byte " << k;
      }
      EXPECT_GT(changed, 0u);
      ++patched;
    }
  }
  const auto peers = psd_tools_text_layers([&] {
    std::vector<std::string> paths;
    for (const auto& [path, texts] : expected_texts) paths.push_back(path);
    return paths;
  }());
  for (const auto& [path, texts] : expected_texts) {
    SCOPED_TRACE(path);
    const auto peer = peers.find(path);
    ASSERT_NE(peer, peers.end());
    ASSERT_EQ(peer->second.size(), texts.size());
    // Generated blocks store the engine text, which ends in a CR; imported ones do not.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string read = peer->second[i].text;
      if (!read.empty() && read.back() == '\r') read.pop_back();
      EXPECT_EQ(read, texts[i]);
    }
  }
  std::printf("edited text layers: %zu patched in place, %zu generated\n", patched, generated);
}

}  // namespace
}  // namespace kestro::psd::test
