// Every layer style in the corpus against psd-tools, an independent reader: effect kinds,
// enabled flags, blend modes, opacities, colours, angles, distances and sizes of each
// effects block. Differences are allowed only where a listed rule explains them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "psd/corpus_files.h"
#include "psd/layer_styles/layer_style_blend_names.h"
#include "psd/layer_styles/layer_style_reader.h"
#include "psd/layer_styles/legacy_layer_style.h"

namespace kestro::psd {
namespace {

using test::CorpusBlock;

// One enabled effect; NaN marks a value the kind does not have.
struct Effect {
  // These names must be spelled as the psd-tools script prints them, because the two sides are
  // matched by this text.
  std::string kind;
  std::string mode;
  double opacity = NAN;  // percent
  // -1 marks a missing colour. The comparison tests r alone, so the three are expected to be
  // present or absent together.
  int r = -1, g = -1, b = -1;
  // Filled from the script's output only. It does not decide a match and is printed to help when a
  // colour differs.
  std::string color_class;
  double angle = NAN;
  double distance = NAN;
  double size = NAN;
};

struct Block {
  std::string key;
  bool master = true;
  std::vector<Effect> effects;
};

// A file that psd-tools could not open still gets an entry, with opened false, so it can be told
// apart from a file the script never mentioned.
struct FileEffects {
  bool opened = true;
  std::vector<Block> blocks;
};

// The script prints "-" for a value the effect does not have. Other text that is not a number
// makes stod throw.
double number_or_nan(const std::string& text) { return text == "-" ? NAN : std::stod(text); }
int byte_or_missing(const std::string& text) { return text == "-" ? -1 : std::stoi(text); }

// Runs the psd-tools script over the corpus once; files by path relative to the corpus.
std::map<std::string, FileEffects> psdtools_effects() {
  // The script's error output is discarded, so a missing interpreter or package shows up only as
  // an empty result, which the test checks for first.
  const std::string command = std::string("/usr/bin/python3 ") + DAZO_SOURCE_DIR +
                              "/tests/psd/layer_styles/psdtools_layer_effects.py '" +
                              test::corpus_dir().string() + "' 2>/dev/null";
  // The deleter runs pclose on every return path and is not called when popen gave null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::map<std::string, FileEffects> files;
  if (!pipe) {
    return files;
  }
  std::string output;
  char buffer[4096];
  // A line longer than the buffer arrives in pieces, so the output is joined in full before it is
  // split into lines.
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    output += buffer;
  }
  std::istringstream lines(output);
  std::string line;
  // Points into the map and stays valid as files are added, since std::map does not move its
  // elements. It is null until the first file line, and BLOCK or EFFECT lines before that are
  // ignored.
  FileEffects* file = nullptr;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "FILE" || tag == "FAILED") {
      std::string path;
      in >> path;
      file = &files[path];
      file->opened = tag == "FILE";
    } else if (tag == "BLOCK" && file != nullptr) {
      Block block;
      int master = 1;
      in >> block.key >> master;
      block.master = master != 0;
      // Effects attach to the last block added, so the script has to print each block's line
      // before the lines of its effects.
      file->blocks.push_back(block);
    } else if (tag == "EFFECT" && file != nullptr && !file->blocks.empty()) {
      Effect e;
      // The numbers are read as text first. Extracting "-" straight into a double would put the
      // stream in a failed state and leave the remaining fields unread.
      std::string opacity, r, g, b, angle, distance, size;
      in >> e.kind >> e.mode >> opacity >> r >> g >> b >> e.color_class >> angle >> distance >> size;
      e.opacity = number_or_nan(opacity);
      e.r = byte_or_missing(r);
      e.g = byte_or_missing(g);
      e.b = byte_or_missing(b);
      e.angle = number_or_nan(angle);
      e.distance = number_or_nan(distance);
      e.size = number_or_nan(size);
      file->blocks.back().effects.push_back(e);
    }
  }
  return files;
}

template <typename Record>
void add_enabled(const std::vector<Record>& records, const std::string& kind,
                 std::vector<Effect>& out, auto fill) {
  for (const Record& record : records) {
    // Disabled records are left out because the reference lists enabled effects only; keeping them
    // would upset the counts and the pairing by position.
    if (!record.enabled) {
      continue;
    }
    Effect e;
    e.kind = kind;
    // The callback sets just the fields its kind has. The others keep NaN or -1, the marks for a
    // missing value.
    fill(record, e);
    out.push_back(e);
  }
}

void set_color(Effect& e, RgbColor color) {
  e.r = color.r;
  e.g = color.g;
  e.b = color.b;
}

// Our reading of the block, as the same list of enabled effects grouped by kind.
Block our_block(const CorpusBlock& corpus) {
  Block block;
  block.key = corpus.key;
  // The legacy block has a binary format and a parser of its own; the other three keys share the
  // descriptor parser.
  const LayerStyle style = corpus.key == "lrFX" ? parse_lrfx_layer_style(corpus.payload, {})
                                                : parse_lfx2_layer_style(corpus.payload, {});
  block.master = style.enabled;
  std::vector<Effect>& out = block.effects;
  // Modes become their descriptor names, so both sides compare as the same kind of text.
  const auto mode = [](BlendMode m) { return std::string(blend_mode_lfx2_string(m)); };
  add_enabled(style.drop_shadows, "drop_shadow", out, [&](const auto& r, Effect& e) {
    // Our opacity runs from 0 to 1 and the reference is in percent, so 0.75 becomes 75.
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
    e.angle = r.angle, e.distance = r.distance, e.size = r.size;
  });
  add_enabled(style.inner_shadows, "inner_shadow", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
    e.angle = r.angle, e.distance = r.distance, e.size = r.size;
  });
  add_enabled(style.outer_glows, "outer_glow", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
    e.size = r.size;
  });
  add_enabled(style.inner_glows, "inner_glow", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
    e.size = r.size;
  });
  add_enabled(style.satins, "satin", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
    e.angle = r.angle, e.distance = r.distance, e.size = r.size;
  });
  add_enabled(style.bevels, "bevel", out, [&](const auto& r, Effect& e) {
    // A bevel has a highlight and a shadow part, each with a mode, colour and opacity. The single
    // slots here take the highlight, so the shadow part is not compared.
    e.mode = mode(r.highlight_mode), e.opacity = r.highlight_opacity * 100.0;
    set_color(e, r.highlight_color);
    e.angle = r.angle, e.size = r.size;
  });
  add_enabled(style.color_overlays, "color_overlay", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
  });
  add_enabled(style.gradient_fills, "gradient_overlay", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, e.angle = r.gradient.angle;
  });
  add_enabled(style.pattern_overlays, "pattern_overlay", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, e.angle = r.angle;
  });
  add_enabled(style.strokes, "stroke", out, [&](const auto& r, Effect& e) {
    e.mode = mode(r.blend_mode), e.opacity = r.opacity * 100.0, set_color(e, r.color);
    e.size = r.size;
  });
  return block;
}

// Keeps the order within a kind, so that the k-th shadow on one side can be paired with the k-th
// on the other.
std::vector<Effect> of_kind(const std::vector<Effect>& effects, const std::string& kind) {
  std::vector<Effect> out;
  for (const Effect& e : effects) {
    if (e.kind == kind) {
      out.push_back(e);
    }
  }
  return out;
}

bool same_number(double ours, double theirs) {
  // Two missing values are equal, while one NaN against a number fails the comparison. The
  // tolerance absorbs float rounding: 0.7f * 100 is about 69.9999988, not 70.
  return (std::isnan(ours) && std::isnan(theirs)) || std::fabs(ours - theirs) <= 1e-3;
}

// A difference between our value and psd-tools' that a rule of this reader explains, or ""
// when none does.
std::string explain(const std::string& field, const std::string& kind, double ours,
                    double theirs) {
  // Like the other rules, this one wants our value to be exactly the limit. A reference size of
  // 300 is explained by our 250 but not by 249, so a clamp cannot hide a wrong reading.
  if (field == "size" && theirs > kMaxEffectSize && ours == kMaxEffectSize) {
    return "sizes above 250 px are clamped to 250";
  }
  if (field == "size" && (kind == "bevel" || kind == "stroke") && theirs < 1 && ours == 1) {
    return "bevel and stroke sizes are at least 1 px";
  }
  if (field == "distance" && theirs > kMaxEffectDistance && ours == kMaxEffectDistance) {
    return "distances above 30000 px are clamped to 30000";
  }
  if ((field == "size" || field == "distance") && theirs < 0 && ours == 0) {
    return "negative sizes and distances read as 0";
  }
  // For 120 against our 100 the clamp gives 100 and the difference is explained. The exact test
  // works because a full opacity of 1 times 100 is exactly 100.
  if (field == "opacity" && (theirs > 100 || theirs < 0) && ours == std::clamp(theirs, 0.0, 100.0)) {
    return "opacities are clamped to 0..100 %";
  }
  // A reference angle of 200 is explained by our 180 and -270 by our -180. Other kinds get no such
  // allowance.
  if (field == "angle" && kind == "drop_shadow" && std::fabs(theirs) > 180 &&
      ours == std::clamp(theirs, -180.0, 180.0)) {
    return "legacy shadow angles are clamped to -180..180";
  }
  return "";
}

TEST(LayerStyleCorpus, EveryStyleMatchesPsdTools) {
  const std::map<std::string, FileEffects> theirs = psdtools_effects();
  // Stops here when the script gave nothing; otherwise the first lookup below would fail with a
  // less helpful message.
  ASSERT_FALSE(theirs.empty()) << "psd-tools (python3-psd-tools) did not run";
  std::map<std::string, int> explained;
  std::size_t blocks = 0, effects = 0;
  for (const auto& path : test::corpus_files()) {
    // The script keys its files by path relative to the corpus, so the same form is needed for the
    // lookup.
    const std::string relative = std::filesystem::relative(path, test::corpus_dir()).string();
    SCOPED_TRACE(relative);
    const auto found = theirs.find(relative);
    ASSERT_NE(found, theirs.end());
    std::vector<Block> ours;
    for (const CorpusBlock& block : test::tagged_blocks(test::load_file(path))) {
      // The klFX block is left out of the comparison, and so are blocks that do not belong to a
      // layer.
      if (block.layer_level && (block.key == "lfx2" || block.key == "lfxs" ||
                                block.key == "lmfx" || block.key == "lrFX")) {
        ours.push_back(our_block(block));
      }
    }
    // Checked only after our blocks have been parsed, so the readers also run on the files
    // psd-tools gives up on.
    if (!found->second.opened) {
      // psd-tools refuses damaged files; we only must not crash on their blocks.
      ++explained["psd-tools cannot open the file"];
      continue;
    }
    const std::vector<Block>& reference = found->second.blocks;
    // Equal counts are required before the loop, which indexes both lists with the same i.
    ASSERT_EQ(ours.size(), reference.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE("block " + std::to_string(i) + " " + ours[i].key);
      ++blocks;
      ASSERT_EQ(ours[i].key, reference[i].key);
      EXPECT_EQ(ours[i].master, reference[i].master);
      // Comparing one kind at a time makes the order in which the two readers list different kinds
      // irrelevant.
      for (const char* kind : {"drop_shadow", "inner_shadow", "outer_glow", "inner_glow", "satin",
                               "bevel", "color_overlay", "gradient_overlay", "pattern_overlay",
                               "stroke"}) {
        SCOPED_TRACE(kind);
        const std::vector<Effect> a = of_kind(ours[i].effects, kind);
        const std::vector<Effect> b = of_kind(reference[i].effects, kind);
        // An assertion rather than an expectation, because the loop below reads b[k] for each k in
        // a.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
          ++effects;
          EXPECT_EQ(a[k].mode, b[k].mode);
          // Kinds for which psd-tools reports no colour are skipped.
          if (b[k].r >= 0) {
            EXPECT_EQ(a[k].r, b[k].r) << b[k].color_class;
            EXPECT_EQ(a[k].g, b[k].g) << b[k].color_class;
            EXPECT_EQ(a[k].b, b[k].b) << b[k].color_class;
          }
          const std::pair<const char*, std::pair<double, double>> numbers[] = {
              {"opacity", {a[k].opacity, b[k].opacity}},
              {"angle", {a[k].angle, b[k].angle}},
              {"distance", {a[k].distance, b[k].distance}},
              {"size", {a[k].size, b[k].size}}};
          for (const auto& [field, values] : numbers) {
            // Only a value missing from the reference is passed over. If ours is NaN and theirs is
            // a number, no rule in explain applies and the test fails.
            if (std::isnan(values.second) || same_number(values.first, values.second)) {
              continue;
            }
            const std::string why = explain(field, kind, values.first, values.second);
            EXPECT_FALSE(why.empty()) << field << ": ours " << values.first << ", psd-tools "
                                      << values.second;
            // Unexplained differences are counted as well, so the summary shows how many there
            // were beside the allowed ones.
            ++explained[why.empty() ? "unexplained" : why];
          }
        }
      }
    }
  }
  // These floors keep the test from passing when hardly anything was compared, for instance with
  // an almost empty corpus.
  EXPECT_GT(blocks, 200U);
  EXPECT_GT(effects, 100U);
  std::cout << "compared " << blocks << " effects blocks, " << effects << " effects\n";
  for (const auto& [why, count] : explained) {
    std::cout << "  difference (" << count << "): " << why << "\n";
  }
}

}  // namespace
}  // namespace kestro::psd
