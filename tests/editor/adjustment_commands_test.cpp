// Tests of "adjust", "add_adjustment" and "set_adjustment", sent as a host sends them.
#include "editor/adjustment_commands.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "color/adjustment_color.h"
#include "color/adjustment_layer_metadata.h"
#include "color/clamp.h"
#include "editor/adjustment_reader.h"
#include "host_editor.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"

namespace kestro {
namespace {

using test::HostEditor;

// The canvas layer filled with a horizontal ramp of greys and reds.
void paint_ramp(HostEditor& host) {
  PixelBuffer& pixels = host.layer().pixels();
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = std::uint8_t(x * 12);
      p[1] = std::uint8_t(y * 20);
      p[2] = 90;
      p[3] = std::uint8_t(100 + x);
    }
  }
}

// Every command the reader accepts, one per kind name.
const std::vector<std::string>& every_kind() {
  static const std::vector<std::string> commands = {
      R"({"kind":"levels","black":20,"white":200,"gammaPercent":150})",
      R"({"kind":"curves","points":[{"x":0,"y":30},{"x":128,"y":200},{"x":255,"y":240}]})",
      R"({"kind":"hueSaturation","hue":40,"saturation":-30,"lightness":10})",
      R"({"kind":"saturation","amount":60})",
      R"({"kind":"colorBalance","cyanRed":30,"magentaGreen":-20,"yellowBlue":10})",
      R"({"kind":"invert"})",
      R"({"kind":"posterize","levels":3})",
      R"({"kind":"threshold","level":100})",
      R"({"kind":"brightness","amount":30})",
      R"({"kind":"contrast","amount":-20})",
      R"({"kind":"brightnessContrast","brightness":-40,"contrast":50,"amount":99})",
      R"({})",
  };
  return commands;
}

// The settings of the kind in force are the same (a layer keeps the other kinds' settings in
// forms of their own).
bool same_settings(const AdjustmentSettings& a, const AdjustmentSettings& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case AdjustmentKind::levels: return a.levels == b.levels;
    case AdjustmentKind::curves: return a.curves == b.curves;
    case AdjustmentKind::hue_saturation: return a.hue_saturation == b.hue_saturation;
    case AdjustmentKind::color_balance: return a.color_balance == b.color_balance;
    case AdjustmentKind::invert: return true;
    case AdjustmentKind::posterize: return a.posterize == b.posterize;
    case AdjustmentKind::threshold: return a.threshold == b.threshold;
    case AdjustmentKind::brightness_contrast: return a.brightness_contrast == b.brightness_contrast;
  }
  return false;
}

std::string with_op(const std::string& op, const std::string& settings) {
  std::string body = settings.substr(1);
  return R"({"op":")" + op + "\"" + (body == "}" ? "" : ",") + body;
}

TEST(AdjustmentReader, WorkedValues) {
  const AdjustmentSettings levels = adjustment(json::parse(R"({"kind":"levels","black":254})"));
  EXPECT_EQ(levels.kind, AdjustmentKind::levels);
  EXPECT_EQ(levels.levels.master.white_input, 255);
  const AdjustmentSettings curve =
      adjustment(json::parse(R"({"kind":"curves","points":[{"x":12.9,"y":200.7},{"x":255,"y":0}]})"));
  EXPECT_EQ(curve.curves.composite[0], (CurveControlPoint{12, 200}));
  const AdjustmentSettings brightness = adjustment(json::parse(R"({"kind":"brightness","amount":30})"));
  EXPECT_EQ(brightness.brightness_contrast.brightness, 30);
  EXPECT_EQ(brightness.brightness_contrast.contrast, 0);
  const AdjustmentSettings both =
      adjustment(json::parse(R"({"kind":"brightnessContrast","amount":30,"contrast":-10.5})"));
  EXPECT_EQ(both.brightness_contrast.brightness, 0);
  EXPECT_EQ(both.brightness_contrast.contrast, -11);  // halves away from zero
  const AdjustmentSettings saturation = adjustment(json::parse(R"({"kind":"saturation","amount":60})"));
  EXPECT_EQ(saturation.kind, AdjustmentKind::hue_saturation);
  EXPECT_EQ(saturation.hue_saturation.saturation_delta, 60);
  EXPECT_EQ(adjustment(json::parse("{}")).kind, AdjustmentKind::brightness_contrast);
}

TEST(AdjustmentCommands, ReaderErrorsLeaveTheEditorUnchanged) {
  struct Case {
    std::string settings;
    std::string error;
  };
  std::string twenty = R"({"kind":"curves","points":[)";
  for (int i = 0; i < 20; ++i) twenty += std::string(i ? "," : "") + R"({"x":)" + std::to_string(i * 10) + R"(,"y":0})";
  twenty += "]}";
  const Case cases[] = {
      {R"({"kind":"levels","black":255})", "参数超出范围：black"},
      {R"({"kind":"levels","black":100,"white":100})", "参数超出范围：white"},
      {R"({"kind":"levels","gammaPercent":5})", "参数超出范围：gammaPercent"},
      {twenty, "曲线最多 19 个控制点。"},
      {R"({"kind":"curves","points":[{"x":0,"y":0},{"x":256,"y":0}]})", "曲线坐标范围为 0–255。"},
      {R"({"kind":"curves","points":[{"x":0,"y":-1},{"x":255,"y":0}]})", "曲线坐标范围为 0–255。"},
      {R"({"kind":"curves","points":[{"x":0,"y":0}]})", "笔迹/路径点数量无效。"},
      {R"({"kind":"curves"})", "笔迹/路径点数量无效。"},
      {R"({"kind":"hueSaturation","hue":181})", "参数超出范围：hue"},
      {R"({"kind":"saturation","amount":-101})", "参数超出范围：amount"},
      {R"({"kind":"colorBalance","yellowBlue":100.5})", "参数超出范围：yellowBlue"},
      {R"({"kind":"posterize","levels":1})", "参数超出范围：levels"},
      {R"({"kind":"threshold","level":0})", "参数超出范围：level"},
      {R"({"kind":"brightness","amount":151})", "参数超出范围：amount"},
      {R"({"kind":"contrast","amount":-51})", "参数超出范围：amount"},
      {R"({"kind":"brightnessContrast","contrast":101})", "参数超出范围：contrast"},
      {R"({"kind":"vibrance"})", "暂不支持该调整类型。"},
  };
  for (const char* op : {"adjust", "add_adjustment", "set_adjustment"}) {
    HostEditor host(8, 6);
    paint_ramp(host);
    ASSERT_EQ(host.send(R"({"op":"add_adjustment","kind":"invert"})"), "");
    const std::uint64_t adjustment_id = host.document().active_layer_id().value();
    const std::string target = std::string(op) == "adjust" ? "1" : std::to_string(adjustment_id);
    const std::vector<std::uint8_t> before = host.bytes();
    const std::size_t layers = host.document().layers().size();
    const std::size_t undo_depth = host.editor().undo.size();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op) + " " + c.settings);
      std::string command = with_op(op, c.settings);
      command.insert(1, "\"layerId\":\"" + target + "\",");
      EXPECT_EQ(host.send(command), c.error);
    }
    EXPECT_EQ(host.bytes(), before);
    EXPECT_EQ(host.document().layers().size(), layers);
    EXPECT_EQ(host.editor().undo.size(), undo_depth);
    EXPECT_EQ(adjustment_settings_from_layer(*host.document().find_layer(adjustment_id))->kind,
              AdjustmentKind::invert);
  }
}

TEST(AdjustCommand, EveryKindAdjustsThePixelsAndKeepsThePlace) {
  for (const std::string& settings : every_kind()) {
    SCOPED_TRACE(settings);
    HostEditor host(10, 6);
    paint_ramp(host);
    host.layer().set_bounds({40, 30, 10, 6});
    const std::vector<std::uint8_t> before = host.bytes();
    PixelBuffer expected = host.layer().pixels();
    apply_adjustment_to_pixels(expected, adjustment(json::parse(settings)));
    ASSERT_EQ(host.send(with_op("adjust", settings)), "");
    EXPECT_EQ(host.bytes(), kestro::test::stored_bytes(expected));
    EXPECT_EQ(host.layer().bounds(), (Rect{40, 30, 10, 6}));
    ASSERT_EQ(host.send(R"({"op":"undo"})"), "");
    EXPECT_EQ(host.bytes(), before);
  }
}

TEST(AdjustCommand, HalfCanvasSelectionChangesOnlyThatHalf) {
  HostEditor host(10, 6);
  paint_ramp(host);
  const std::vector<std::uint8_t> before = host.bytes();
  ASSERT_EQ(host.send(R"({"op":"set_selection","x":0,"y":0,"width":5,"height":6})"), "");
  ASSERT_EQ(host.send(R"({"op":"adjust","kind":"invert"})"), "");
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const std::uint8_t* was = &before[(std::size_t(y) * 10 + x) * 4];
      const EditColor now = host.at(x, y);
      if (x < 5) {
        EXPECT_EQ(now, (EditColor{std::uint8_t(255 - was[0]), std::uint8_t(255 - was[1]),
                                  std::uint8_t(255 - was[2]), was[3]}));
      } else {
        EXPECT_EQ(now, (EditColor{was[0], was[1], was[2], was[3]}));
      }
    }
  }
}

TEST(AdjustCommand, ASelectionGivesWhatAdjustingTheWholeLayerAndMixingGives) {
  // An anti-aliased ellipse over part of a layer at (3, 2), and a rectangle past its corner.
  const char* selections[] = {R"({"op":"set_ellipse_selection","x":10,"y":5,"width":31,"height":23})",
                              R"({"op":"set_selection","x":-5,"y":30,"width":20,"height":40})"};
  for (const std::string& settings : every_kind()) {
    for (const char* selection : selections) {
      SCOPED_TRACE(settings + " " + selection);
      HostEditor host(64, 40);
      paint_ramp(host);
      host.layer().set_bounds({3, 2, 64, 40});
      ASSERT_EQ(host.send(selection), "");
      // The whole layer adjusted, then each pixel's colour moved by its coverage in single
      // precision; alpha as adjusted (unchanged).
      const PixelBuffer before = host.layer().pixels();
      PixelBuffer expected = before;
      apply_adjustment_to_pixels(expected, adjustment(json::parse(settings)));
      const Selection& selected = host.editor().current.selection;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
          const float c = selected.at(3 + x, 2 + y);
          std::uint8_t* p = expected.pixel(x, y);
          const std::uint8_t* was = before.pixel(x, y);
          for (int k = 0; k < 3; ++k) p[k] = clamp_byte(float(p[k]) * c + float(was[k]) * (1.0f - c));
        }
      }
      ASSERT_EQ(host.send(with_op("adjust", settings)), "");
      EXPECT_EQ(host.bytes(), kestro::test::stored_bytes(expected));
    }
  }
}

TEST(AddAdjustmentCommand, EveryKindBecomesATopLayerWithItsSettings) {
  for (const std::string& settings : every_kind()) {
    SCOPED_TRACE(settings);
    HostEditor host(4, 4);
    ASSERT_EQ(host.send(R"({"op":"add_group"})"), "");
    ASSERT_EQ(host.send(R"({"op":"select_layer","layerId":"1"})"), "");
    ASSERT_EQ(host.send(with_op("add_adjustment", settings)), "");
    const Layer& top = host.document().layers().back();
    EXPECT_EQ(host.document().active_layer_id(), top.id());
    EXPECT_EQ(top.kind(), LayerKind::adjustment);
    const AdjustmentSettings expected = adjustment(json::parse(settings));
    EXPECT_EQ(top.name(), adjustment_display_name(expected.kind));
    EXPECT_TRUE(same_settings(*adjustment_settings_from_layer(top), expected));
  }
  HostEditor named(4, 4);
  ASSERT_EQ(named.send(R"({"op":"add_adjustment","kind":"invert","name":"Flip"})"), "");
  EXPECT_EQ(named.document().layers().back().name(), "Flip");
  HostEditor invert(4, 4);
  ASSERT_EQ(invert.send(R"({"op":"add_adjustment","kind":"invert"})"), "");
  EXPECT_EQ(invert.document().layers().back().name(), "Invert");
}

TEST(SetAdjustmentCommand, ReplacesEverySettingAndRefusesOtherLayers) {
  HostEditor host(4, 4);
  ASSERT_EQ(host.send(R"({"op":"add_adjustment","kind":"levels","black":40,"white":90})"), "");
  ASSERT_EQ(host.send(R"({"op":"set_adjustment","kind":"levels","white":120})"), "");
  // Each command commits a new state: the layer is looked up afresh every time.
  const auto settings = [&host] { return *adjustment_settings_from_layer(host.document().layers().back()); };
  EXPECT_EQ(settings().levels.master.black_input, 0);
  EXPECT_EQ(settings().levels.master.white_input, 120);
  ASSERT_EQ(host.send(R"({"op":"set_adjustment","kind":"threshold"})"), "");
  EXPECT_EQ(settings().kind, AdjustmentKind::threshold);
  ASSERT_EQ(host.send(R"({"op":"undo"})"), "");
  EXPECT_EQ(settings().kind, AdjustmentKind::levels);
  EXPECT_EQ(host.send(R"({"op":"set_adjustment","layerId":"1","kind":"invert"})"), "请选择调整图层。");
  EXPECT_EQ(host.send(R"({"op":"adjust","kind":"invert"})"), "请选择像素图层。");
}

// Photoshop's adjustment layers of the kinds the engine keeps without drawing them (one of
// each in the file, named by Photoshop for its kind, with the block that holds its
// settings) refuse new settings of every kind with a text that says so, and the refusal
// leaves the document as it was: the same snapshot, no history, the same saved bytes. The
// file's drawn adjustment layers still take them.
TEST(SetAdjustmentCommand, KeptAdjustmentLayersRefuseNewSettings) {
  struct Kept {
    const char* name;
    const char* kind;  // the kind of its block
  };
  const Kept kept[] = {
      {"Exposure 1", "exposure"},          {"Vibrance 1", "vibrance"},
      {"Black & White 1", "blackAndWhite"}, {"Photo Filter 1", "photoFilter"},
      {"Channel Mixer 1", "channelMixer"},  {"Color Lookup 1", "colorLookup"},
      {"Selective Color 1", "selectiveColor"}, {"Gradient Map 1", "gradientMap"},
  };
  const std::string kRefusal = "引擎暂不绘制此类调整图层，仅随文件保留，不能编辑其设置。";
  HostEditor host(test::corpus_bytes("psd-tools/fill_adjustments.psd"));
  ASSERT_TRUE(host.is_open()) << host.open_error();
  const std::string snapshot = host.snapshot();
  const json parsed = json::parse(snapshot);
  std::map<std::string, std::string> ids;
  for (const json& layer : parsed.at("layers")) {
    ids[layer["name"].get<std::string>()] = layer["id"].get<std::string>();
  }
  const std::vector<std::uint8_t> saved = host.write_psd();
  ASSERT_FALSE(saved.empty());
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(ids.contains(k.name));
    const Layer* layer = host.document().find_layer(std::stoull(ids[k.name]));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(psd::kept_adjustment_kind(*layer), k.kind);
    // Its own kind (which the reader does not know), a kind the engine draws, the default.
    for (const std::string& settings : {R"("kind":")" + std::string(k.kind) + "\"",
                                       std::string(R"("kind":"levels","black":30)"), std::string()}) {
      const std::string command =
          R"({"op":"set_adjustment","layerId":")" + ids[k.name] + "\"" + (settings.empty() ? "" : ",") + settings + "}";
      EXPECT_EQ(host.send(command), kRefusal) << command;
      EXPECT_EQ(host.preview(command, 64), kRefusal) << command;
    }
  }
  EXPECT_EQ(host.snapshot(), snapshot);
  EXPECT_EQ(host.send(R"({"op":"undo"})"), "没有可撤销/重做的操作。");
  EXPECT_EQ(host.write_psd(), saved);
  // Layers of other kinds answer as before.
  EXPECT_EQ(host.send(R"({"op":"set_adjustment","layerId":")" + ids["Background"] + R"(","kind":"invert"})"),
            "请选择调整图层。");
  EXPECT_EQ(host.send(R"({"op":"set_adjustment","layerId":")" + ids["Levels 1"] + R"(","kind":"invert"})"), "");
  EXPECT_EQ(adjustment_settings_from_layer(*host.document().find_layer(std::stoull(ids["Levels 1"])))->kind,
            AdjustmentKind::invert);
}

// The settings of every adjustment layer of the tree, bottom to top, groups entered.
void collect_adjustments(const std::vector<Layer>& layers, std::vector<AdjustmentSettings>& out) {
  for (const Layer& layer : layers) {
    if (const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer)) {
      out.push_back(*settings);
    }
    collect_adjustments(layer.children(), out);
  }
}

// Photoshop's adjustment layers changed to each kind the engine draws are written as that kind
// alone: the file opens again with the same settings and the same render. (A kept block of
// the old kind, such as the 'CgEd' of a brightness/contrast layer, made the reader take the
// old adjustment.) Each layer the engine draws is duplicated (the copies keep its blocks)
// until there is one for every kind, and each takes its kind; one file holds them all.
TEST(SetAdjustmentCommand, AChangedKindIsSavedAsTheNewKindAlone) {
  struct Case {
    const char* path;
    std::vector<const char*> layer_ids;  // every adjustment layer the engine draws
  };
  const Case cases[] = {
      {"psd-tools/clipping-mask2.psd", {"8", "11"}},
      {"psd-tools/adjustment-mask.psd", {"2"}},
      {"ag-psd/read-write/adjustments/src.psd", {"2", "3", "4", "7", "8", "13", "14", "15"}},
  };
  // One command for each kind the engine draws.
  const std::vector<std::string> kinds = {
      R"({"kind":"levels","black":20,"white":200,"gammaPercent":150})",
      R"({"kind":"curves","points":[{"x":0,"y":30},{"x":128,"y":200},{"x":255,"y":240}]})",
      R"({"kind":"hueSaturation","hue":40,"saturation":-30,"lightness":10})",
      R"({"kind":"colorBalance","cyanRed":30,"magentaGreen":-20,"yellowBlue":10})",
      R"({"kind":"invert"})",
      R"({"kind":"posterize","levels":3})",
      R"({"kind":"threshold","level":100})",
      R"({"kind":"brightnessContrast","brightness":-40,"contrast":50})",
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostEditor host(test::corpus_bytes(c.path));
    ASSERT_TRUE(host.is_open()) << host.open_error();
    for (const char* id : c.layer_ids) {
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        // The layer itself takes the first kind; each copy (made active) one of the others.
        if (k > 0) {
          ASSERT_EQ(host.send(R"({"op":"duplicate_layer","layerId":")" + std::string(id) + "\"}"), "");
        }
        json command = json::parse(kinds[k]);
        command["op"] = "set_adjustment";
        if (k == 0) command["layerId"] = id;
        ASSERT_EQ(host.send(command.dump()), "");
      }
    }
    HostEditor reopened(host.write_psd());
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    std::vector<AdjustmentSettings> set;
    std::vector<AdjustmentSettings> read;
    collect_adjustments(host.document().layers(), set);
    collect_adjustments(reopened.document().layers(), read);
    ASSERT_EQ(read.size(), set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
      EXPECT_TRUE(same_settings(read[i], set[i])) << "adjustment layer " << i;
    }
    EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
  }
}

}  // namespace
}  // namespace kestro
