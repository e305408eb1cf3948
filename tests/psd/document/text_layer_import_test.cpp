// Tests of text layers on import: type-tool blocks into the record, the text raster, and the
// metadata stored on the layer.
#include "psd/document/text_layer_import.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "psd/codec/big_endian_writer.h"
#include "psd/text/placeholder_text.h"
#include "psd/text/text_place.h"
#include "psd/text/type_tool_geometry.h"
#include "psd/text/type_tool_bytes.h"
#include "psd/text/type_tool_writer.h"
#include "vector/text_warp.h"

namespace kestro::psd {
namespace {

const CmykColorConverter kNoImportProfiles;
const Rect kCanvas{0, 0, 100, 80};

Layer model_layer(std::map<std::string, std::string> keys) {
  Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
  for (auto& [key, value] : keys) layer.metadata()[key] = value;
  return layer;
}

// A "TySh" payload written by this engine for the model.
std::vector<std::uint8_t> written_block(std::map<std::string, std::string> keys, Rect rect) {
  return *photoshop_type_tool_payload_for_layer(model_layer(std::move(keys)), rect, 4);
}

std::map<std::string, std::string> imported_keys(LayerRecord& record, PixelBuffer pixels) {
  import_type_tool_blocks(record, kNoImportProfiles);
  const TextRasterChoice raster = choose_text_raster(record, pixels, kCanvas, 0);
  Layer layer(1, "text", pixels);
  store_text_metadata(layer, record, raster);
  return {layer.metadata().begin(), layer.metadata().end()};
}

TEST(TextLayerImport, OwnBlockReadsBackTheModel) {
  LayerRecord record;
  record.bounds = Rect{10, 20, 90, 50};
  record.blocks.push_back(UnknownPsdBlock{
      "TySh", written_block({{"kestro.text", "Hello\nWorld"},
                             {"kestro.text.runs", "v1\n0\t6\t20\t1\t0\t#ff0000\tCourier\n6\t5\t30\t0\t1\t#0000ff\tCourier"},
                             {"kestro.text.paragraph_runs", "v1\n0\t11\tcenter"},
                             {"kestro.text.flow", "box"},
                             {"kestro.text.box_width", "80"},
                             {"kestro.text.box_height", "40"},
                             {"kestro.text.anti_alias", "5"},
                             {"kestro.text.raster_status", "kestro_raster"},
                             {"kestro.text.transform", "1 0 0 1 10 20"},
                             {"kestro.text.box_baseline_inset", "2"},
                             {"kestro.text.first_baseline", "18.5"}},
                            record.bounds)});
  PixelBuffer opaque(90, 50, PixelFormat::rgba8());
  opaque.clear(255);
  const auto keys = imported_keys(record, opaque);
  EXPECT_TRUE(record.text_engine_generated);
  // The block names fonts by family only, so weight and style come back from the name; the
  // runs' automatic leading is written out.
  const std::map<std::string, std::string> expected = {
      {"kestro.text", "Hello\nWorld"},
      {"kestro.text.runs",
       // The runs keep the font set's name of their font (the last field).
       "v8\n0\t6\t20\t0\t0\t#ff0000\tCourier\tauto\t0\t1\t1\t0\t\t0\t0\tCourier\n"
       "6\t5\t30\t0\t0\t#0000ff\tCourier\tauto\t0\t1\t1\t0\t\t0\t0\tCourier"},
      {"kestro.text.paragraph_runs", "v1\n0\t6\tcenter\n6\t5\tcenter"},
      {"kestro.text.flow", "box"},
      {"kestro.text.box_width", "80.000000"},
      {"kestro.text.box_height", "40"},
      {"kestro.text.first_baseline", "18.500000"},
      {"kestro.text.font", "Courier"},
      {"kestro.text.size", "20"},
      {"kestro.text.color", "#ff0000"},
      {"kestro.text.bold", "false"},
      {"kestro.text.italic", "false"},
      {"kestro.text.anti_alias", "5"},
      {"kestro.text.source_block", "TySh"},
      {"kestro.text.raster_status", "kestro_raster"},
      // The block has its origin on the first baseline, 18.5 below the box, and the box 2
      // below the text's top (its inset); the import moves it back.
      {"kestro.text.transform", "1 0 0 1 10 20"},
      {"kestro.psd.text.transform", "1 0 0 1 10 20"},
      {"kestro.text.box_baseline_inset", "2"},
      {"kestro.psd.text.bounds", "0 0 80 40"},
      {"kestro.psd.text.box_bounds", "0 0 80 40"},
      {"kestro.psd.text.index", "4"},
      {"kestro.psd.text.tail_bounds", "10 20 90 60"},
  };
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(keys.count(key)) << key;
    EXPECT_EQ(keys.at(key), value) << key;
  }
  EXPECT_FALSE(keys.count("kestro.text.layout"));
  EXPECT_FALSE(keys.count("kestro.text.orientation"));
  EXPECT_NE(keys.at("kestro.text.html").find("text-align:center"), std::string::npos);
}

// Box text whose bounds start above its box by a distance of another program's (4.6995... of
// Photoshop's, which the writer keeps), turned by 30 degrees: its block reads back with the
// inset the writer takes in steps of 1/64 (4.703125, or none for 0.003; 2 is such a step), the
// bounds keeping the rest, and the text read back writes the block it was read from. So does
// a scaled text whose origin, taken back by the inset and the baseline, lies where the sum of
// the two moves cannot reach the number read (masks.psd's box text, which Photoshop leaves
// 3.663 above its box: written again, its origin came out two steps of the last digit off).
TEST(TextLayerImport, BoxTextWithBoundsAboveItsBoxWritesTheBlockItWasReadFrom) {
  constexpr const char* kTurned = "0.8660254037844386 0.5 -0.5 0.8660254037844386 20.25 30.5";
  const struct {
    const char* transform;
    const char* first_baseline;
    const char* bounds;
    const char* inset;
  } cases[] = {
      {kTurned, "37", "0 -4.69952392578125 100 50", "4.703125"},
      {kTurned, "37", "0 -0.003 100 50", "0"},
      {kTurned, "37", "0 -2 100 50", "2"},
      {"1.7142857142857142 0 0 1.7515078407720144 -494.57142857142856 -79.85781061519903", "22",
       "0 -3.6630859375 100 50", "3.65625"},
  };
  const Rect rect{10, 20, 100, 50};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transform);
    SCOPED_TRACE(c.bounds);
    const std::vector<std::uint8_t> block =
        written_block({{"kestro.text", "Hello"},
                       {"kestro.text.flow", "box"},
                       {"kestro.text.box_width", "100"},
                       {"kestro.text.box_height", "50"},
                       {"kestro.text.raster_status", "kestro_raster"},
                       {"kestro.text.transform", c.transform},
                       {"kestro.text.first_baseline", c.first_baseline},
                       {"kestro.psd.text.bounds", c.bounds},
                       {"kestro.psd.text.box_bounds", "0 0 100 50"}},
                      rect);
    LayerRecord record;
    record.bounds = rect;
    record.blocks.push_back(UnknownPsdBlock{"TySh", block});
    const std::map<std::string, std::string> keys = imported_keys(record, PixelBuffer(1, 1, PixelFormat::rgba8()));
    ASSERT_TRUE(keys.count("kestro.text.box_baseline_inset"));
    EXPECT_EQ(keys.at("kestro.text.box_baseline_inset"), c.inset);
    EXPECT_EQ(*photoshop_type_tool_payload_for_layer(model_layer(keys), rect, 4), block);
    // Given another first baseline since, the text's origin moves down its y axis by the change.
    std::map<std::string, std::string> lowered = keys;
    lowered["kestro.text.first_baseline"] = "40";
    const std::array<double, 6> read = extract_type_tool_geometry(block)->transform;
    const std::array<double, 6> written =
        extract_type_tool_geometry(*photoshop_type_tool_payload_for_layer(model_layer(lowered), rect, 4))->transform;
    const double change = 40.0 - std::stod(c.first_baseline);
    EXPECT_NEAR(written[4], read[4] + change * read[2], 1e-9);
    EXPECT_NEAR(written[5], read[5] + change * read[3], 1e-9);
  }
}

TEST(TextLayerImport, TransparentTextGetsAPlaceholderAndDefaults) {
  LayerRecord record;
  record.bounds = Rect{0, 0, 20, 10};
  const std::string engine = "/EngineDict << /Editor << /Text (hello world) >> >>";
  BigEndianWriter payload;
  payload.write_bytes(std::vector<std::uint8_t>(60, 0));
  payload.write_bytes({reinterpret_cast<const std::uint8_t*>(engine.data()), engine.size()});
  record.blocks.push_back(UnknownPsdBlock{"TySh", payload.bytes()});
  import_type_tool_blocks(record, kNoImportProfiles);
  PixelBuffer pixels(20, 10, PixelFormat::rgba8());
  const TextRasterChoice raster = choose_text_raster(record, pixels, kCanvas, 0);
  EXPECT_EQ(raster.status, "placeholder");
  EXPECT_EQ(pixels.width(), 14 * 11 + 8);
  EXPECT_EQ(pixels.height(), 28);
  Layer layer(1, "t", pixels);
  store_text_metadata(layer, record, raster);
  const LayerMetadata& m = layer.metadata();
  EXPECT_EQ(m.at("kestro.text"), "hello world");
  EXPECT_EQ(m.at("kestro.text.font"), "PSD Text");
  EXPECT_EQ(m.at("kestro.text.color"), "#000000");
  EXPECT_EQ(m.at("kestro.text.flow"), "point");
  EXPECT_EQ(m.at("kestro.text.box_width"), "162");
  EXPECT_EQ(m.at("kestro.text.raster_status"), "placeholder");
  EXPECT_EQ(m.at("kestro.text.size"), "19");  // a placeholder line of 14 rows
  // The placeholder keeps what it stands for, and gives the text no baseline: that of a block
  // without bounds is the font size.
  EXPECT_EQ(m.at("kestro.text.stored_raster"), "20 10");
  EXPECT_EQ(m.at("kestro.text.first_baseline"), "19.000000");
  EXPECT_FALSE(m.count("kestro.text.bold"));
  EXPECT_FALSE(m.count("kestro.text.transform"));
}

// A text record without pixels gets a placeholder only where the placeholder, with the reach
// of the layer's effects, would fall on the canvas; beyond it the record shows nothing (the
// writer parks there the text a crop cut away). The placeholder of "hello world" is 162 x 28;
// the canvas is 100 x 80.
TEST(TextLayerImport, TransparentTextBeyondTheCanvasKeepsNoPlaceholder) {
  struct Case {
    int x, y;
    int reach;
    bool placeholder;
  };
  const Case cases[] = {
      {-162, 0, 0, false}, {-161, 0, 0, true},    // left: the placeholder's right edge at 0
      {-167, 0, 5, false}, {-166, 0, 5, true},    // a shadow of reach 5 beyond that edge
      {100, 0, 0, false},  {99, 0, 0, true},      // right
      {105, 10, 5, false}, {104, 10, 5, true},
      {0, -28, 0, false},  {0, -27, 0, true},     // above: 28 rows high
      {0, 80, 0, false},   {0, 79, 0, true},      // below
      {20, 85, 5, false},  {20, 84, 5, true},
      {-5000, -5000, 0, false},
  };
  const std::string engine = "/EngineDict << /Editor << /Text (hello world) >> >>";
  BigEndianWriter payload;
  payload.write_bytes(std::vector<std::uint8_t>(60, 0));
  payload.write_bytes({reinterpret_cast<const std::uint8_t*>(engine.data()), engine.size()});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "record at " << c.x << ", " << c.y << ", reach " << c.reach);
    LayerRecord record;
    record.bounds = Rect{c.x, c.y, 0, 0};
    record.blocks.push_back(UnknownPsdBlock{"TySh", payload.bytes()});
    import_type_tool_blocks(record, kNoImportProfiles);
    PixelBuffer pixels;
    const TextRasterChoice raster = choose_text_raster(record, pixels, kCanvas, c.reach);
    EXPECT_EQ(raster.status, c.placeholder ? "placeholder" : "psd_raster_preview");
    EXPECT_EQ(raster.shows_nothing, !c.placeholder);
    EXPECT_EQ(pixels.width(), c.placeholder ? 162 : 0);
    EXPECT_EQ(pixels.height(), c.placeholder ? 28 : 0);
  }
}

// Point text is as wide as the bounds of its type-tool block say, in the text's own units and
// whole pixels up: a crop may cut its raster to a pixel, a resize scale it and a turn lay it
// on its side, and its width stays. The bounds are those of layer_effects.psd's "Bevel"
// (199.41 wide over a raster 190 wide), of comp-example.psd's "Layer 1" (centred on its
// origin) and of masks.psd's "sign in" (49.76 wide, drawn 99 wide at a scale of 2). Without
// bounds the layer's width stands in; box text is as wide as its box.
TEST(TextLayerImport, PointTextIsAsWideAsItsBounds) {
  using test::bounds_object;
  const struct {
    const char* name;
    std::optional<std::array<double, 4>> bounds;
    const char* box;  // the EngineData's box of paragraph text; null: point text
    int layer_width;
    const char* width;
  } cases[] = {
      {"Photoshop's point text", std::array{0.0, -53.62415313720703, 199.41421508789062, 19.1650390625}, nullptr,
       190, "200"},
      {"the same, cut to a pixel", std::array{0.0, -53.62415313720703, 199.41421508789062, 19.1650390625},
       nullptr, 1, "200"},
      {"centred on its origin", std::array{-73.37, -61.7, 73.37, 24.34}, nullptr, 146, "147"},
      {"drawn at a scale of 2", std::array{0.0, -13.34, 49.76, 4.35}, nullptr, 99, "50"},
      {"whole already", std::array{0.0, -20.0, 361.0, 8.0}, nullptr, 31, "361"},
      {"no bounds", std::nullopt, nullptr, 43, "43"},
      {"bounds without width", std::array{10.0, 20.0, 10.0, 40.0}, nullptr, 43, "43"},
      {"box text, its width as the box gives it", std::array{0.0, 0.0, 300.0, 90.0}, "0 0 120.4 40", 43, "120.400000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string engine = "/EngineDict << /Editor << /Text (Hi) >> >>";
    if (c.box != nullptr) engine += std::string(" /ShapeType 1 /BoxBounds [ ") + c.box + " ]";
    DescriptorObject text = test::object("TxLr", {{"Txt ", test::txt("Hi")}, {"EngineData", test::raw_data(engine)}});
    if (c.bounds) text.set("bounds", bounds_object((*c.bounds)[0], (*c.bounds)[1], (*c.bounds)[2], (*c.bounds)[3]));
    LayerRecord record;
    record.bounds = Rect{5, 6, c.layer_width, 10};
    record.blocks.push_back(UnknownPsdBlock{
        "TySh", test::type_tool_payload({1, 0, 0, 1, 5, 16}, text, std::nullopt, test::tail_ints(0, 0, 0, 0))});
    PixelBuffer pixels(c.layer_width, 10, PixelFormat::rgba8());
    pixels.clear(255);
    EXPECT_EQ(imported_keys(record, pixels).at("kestro.text.box_width"), c.width);
  }
}

// A text layer without pixels stands where its block's transform puts its text: the corner
// of the text's bounds in the document, through whichever program wrote the block, warped or
// not. A place beyond what commands accept is moved to the nearest one they do; a transform
// no text can stand by (a number that is not finite, an origin 2^31 or more from the canvas
// origin, a linear part that maps nothing or overflows) is replaced: the text stands unturned at its record's corner (-1000, 0), or the
// nearest place within the range. This engine's blocks put the origin of box text on its
// first baseline (36 below the box's top by default) and raise the box by as much.
TEST(TextLayerImport, TextWithoutPixelsStandsWhereItsTransformPutsIt) {
  constexpr TextPlaceRead kHeld = TextPlaceRead::held_within_range;
  constexpr TextPlaceRead kDamaged = TextPlaceRead::damaged;
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  TextWarp arc;
  arc.style = "warpArc";
  arc.value = 30;
  arc.right = 80;
  arc.bottom = 20;
  const auto foreign = [](std::array<double, 6> transform, std::array<double, 4> bounds) {
    DescriptorObject text = test::object(
        "TxLr", {{"Txt ", test::txt("Hi")}, {"EngineData", test::raw_data("/EngineDict << /Editor << /Text (Hi) >> >>")}});
    text.set("bounds", test::bounds_object(bounds[0], bounds[1], bounds[2], bounds[3]));
    return test::type_tool_payload(transform, text, std::nullopt, test::tail_ints(150, 0, 150, 0));
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> block;
    std::array<double, 2> place;
    TextPlaceRead read = TextPlaceRead::as_stored;
    Rect record = Rect{-1000, 0, 0, 0};
  } cases[] = {
      {"written here", written_block({{"kestro.text", "Hi"}, {"kestro.text.transform", "1 0 0 1 150 0"}}, Rect{}),
       {150, 0}},
      {"written here, box text",
       written_block({{"kestro.text", "Hi"},
                      {"kestro.text.flow", "box"},
                      {"kestro.text.box_width", "80"},
                      {"kestro.text.transform", "1 0 0 1 -40 200"}},
                     Rect{}),
       {-40, 200}},
      {"written here, turned",
       written_block({{"kestro.text", "Hi"},
                      {"kestro.text.flow", "box"},
                      {"kestro.text.box_width", "80"},
                      {"kestro.text.transform", "0 1 -1 0 30 40"}},
                     Rect{}),
       {30, 40}},
      {"written here, warped",
       written_block({{"kestro.text", "Hi"},
                      {"kestro.text.warp", serialize_text_warp(arc)},
                      {"kestro.text.transform", "1 0 0 1 150 0"}},
                     Rect{}),
       {150, 0}},
      // Its trailing bounds say 150, 0: they are not a place.
      {"another program's, point text", foreign({1, 0, 0, 1, 5, 16}, {0, -12, 40, 3}), {5, 4}},
      {"another program's, scaled", foreign({2, 0, 0, 2, 5, 16}, {-10, -12, 40, 3}), {-15, -8}},
      {"beyond the right", foreign({1, 0, 0, 1, 70000, 16}, {0, -12, 40, 3}), {60000, 4}, kHeld},
      {"far beyond both, within 32 bits", foreign({1, 0, 0, 1, -2147483000, 2147483000}, {0, -12, 40, 3}),
       {-60000, 60000}, kHeld},
      // Bounds too large to move back exactly: the text starts afresh there.
      {"bounds far beyond both", foreign({1, 0, 0, 1, 5, 16}, {1e300, -1e300, 2e300, 0}), {60000, -60000}, kHeld},
      {"not a number", foreign({kNan, kNan, kNan, kNan, kNan, kNan}, {0, -12, 40, 3}), {-1000, 0}, kDamaged},
      {"a translation not a number", foreign({1, 0, 0, 1, 5, kNan}, {0, -12, 40, 3}), {-1000, 0}, kDamaged},
      {"infinite", foreign({kInf, 0, 0, 1, 5, 16}, {0, -12, 40, 3}), {-1000, 0}, kDamaged},
      // An origin no place could have been given.
      {"an origin of 1e30", foreign({1, 0, 0, 1, 1e30, 1e30}, {0, -12, 40, 3}), {-1000, 0}, kDamaged},
      {"an origin 2^31 to the left", foreign({1, 0, 0, 1, -2147483648.0, 16}, {0, -12, 40, 3}), {-1000, 0},
       kDamaged},
      {"a linear part that maps nothing", foreign({0, 0, 0, 0, 5, 16}, {0, -12, 40, 3}), {-1000, 0}, kDamaged},
      {"a linear part that overflows", foreign({1e200, 0, 0, 1e200, 5, 16}, {0, -12, 40, 3}), {-1000, 0}, kDamaged},
      {"a linear part too small to invert", foreign({1e-200, 0, 0, 1e-200, 5, 16}, {0, -12, 40, 3}), {-1000, 0},
       kDamaged},
      {"damaged, its record beyond the range", foreign({kNan, 0, 0, 1, 5, 16}, {0, -12, 40, 3}), {-60000, 60000},
       kDamaged, Rect{-70000, 2000000000, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerRecord record;
    record.bounds = c.record;
    record.blocks.push_back(UnknownPsdBlock{"TySh", c.block});
    import_type_tool_blocks(record, kNoImportProfiles);
    PixelBuffer none;
    const TextRasterChoice raster = choose_text_raster(record, none, kCanvas, 0);
    EXPECT_TRUE(raster.shows_nothing);
    Layer layer(1, "text", none);
    store_text_metadata(layer, record, raster);
    EXPECT_EQ(settle_text_place(layer, record), c.read);
    if (c.read == kDamaged) {
      EXPECT_EQ(layer.metadata().at("kestro.text.transform").substr(0, 8), "1 0 0 1 ");
    }
    const std::optional<std::array<double, 2>> place = place_of_text_without_pixels(layer);
    ASSERT_TRUE(place);
    EXPECT_NEAR((*place)[0], c.place[0], 1e-9);
    EXPECT_NEAR((*place)[1], c.place[1], 1e-9);
  }
}

// This engine writes a text's pixels as the document shows them: its own text whose pixels
// are all transparent keeps them, with no placeholder, on the canvas too; another program's
// gets the placeholder.
TEST(TextLayerImport, OwnTransparentTextStandsInForNothing) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "written here" : "another program's");
    LayerRecord record;
    record.bounds = Rect{50, 20, 24, 20};
    record.blocks.push_back(UnknownPsdBlock{
        "TySh", own ? written_block({{"kestro.text", "Hi"}}, record.bounds)
                    : test::type_tool_payload(
                          {1, 0, 0, 1, 50, 36},
                          test::object("TxLr", {{"Txt ", test::txt("Hi")},
                                                {"EngineData", test::raw_data("/EngineDict << /Editor << /Text (Hi) >> >>")}}),
                          std::nullopt, test::tail_ints(0, 0, 0, 0))});
    import_type_tool_blocks(record, kNoImportProfiles);
    PixelBuffer pixels(24, 20, PixelFormat::rgba8());
    const TextRasterChoice raster = choose_text_raster(record, pixels, kCanvas, 0);
    EXPECT_EQ(raster.shows_nothing, own);
    EXPECT_EQ(has_visible_alpha(pixels), !own);
    EXPECT_EQ(pixels.width(), own ? 24 : 36);  // the placeholder: 14 x 2 + 8
  }
}

// Text-layer records of an older application: the legacy block wins over a "TySh" before
// it, and its geometry has no text index.
TEST(TextLayerImport, LegacyBlockWinsAndHasNoIndex) {
  LayerRecord record;
  record.bounds = Rect{0, 0, 20, 10};
  record.blocks.push_back(UnknownPsdBlock{"TySh", written_block({{"kestro.text", "new"}}, record.bounds)});
  BigEndianWriter legacy;
  legacy.write_u16(1);
  for (const double v : {1.0, 0.0, 0.0, 1.0, 3.0, 4.0}) write_f64(legacy, v);
  legacy.write_u16(6);
  legacy.write_u16(1);
  legacy.write_u16(1);  // face: mark, type, names, script, no axes
  legacy.write_u32(0);
  for (const char* name : {"", "Geneva", "Bold"}) {
    legacy.write_u8(static_cast<std::uint8_t>(std::string(name).size()));
    legacy.write_bytes({reinterpret_cast<const std::uint8_t*>(name), std::string(name).size()});
  }
  legacy.write_u16(0);
  legacy.write_u32(0);
  legacy.write_u16(1);  // one style of size 12
  legacy.write_u16(1);
  legacy.write_u16(1);
  for (const std::int32_t v : {12 * 65536, 0, 0, 0, 0}) write_i32(legacy, v);
  legacy.write_u16(0);
  legacy.write_u16(0);
  legacy.write_u32(0);
  legacy.write_u32(3);
  for (int i = 0; i < 4; ++i) legacy.write_u32(0);
  legacy.write_u16(1);
  legacy.write_u32(3);
  legacy.write_u16(0);
  legacy.write_u16(0);
  for (const char c : {'o', 'l', 'd'}) {
    legacy.write_u16(static_cast<std::uint16_t>(c));
    legacy.write_u16(1);
  }
  for (const std::uint16_t v : {0, 0, 0xFFFF, 0, 0}) legacy.write_u16(v);  // RGB colour: green
  legacy.write_u8(1);
  record.blocks.push_back(UnknownPsdBlock{"tySh", legacy.bytes()});
  PixelBuffer pixels(20, 10, PixelFormat::rgba8());
  pixels.clear(255);
  const auto keys = imported_keys(record, pixels);
  EXPECT_EQ(keys.at("kestro.text"), "old");
  EXPECT_EQ(keys.at("kestro.text.source_block"), "tySh");
  EXPECT_EQ(keys.at("kestro.text.font"), "Geneva");
  EXPECT_EQ(keys.at("kestro.text.color"), "#00ff00");
  EXPECT_EQ(keys.at("kestro.text.bold"), "true");
  EXPECT_EQ(keys.at("kestro.text.anti_alias"), "4");
  EXPECT_EQ(keys.at("kestro.psd.text.transform"), "1 0 0 1 3 4");
  EXPECT_EQ(keys.at("kestro.psd.text.box_bounds"), "0 0 1 1");
  EXPECT_FALSE(keys.count("kestro.psd.text.index"));
}

}  // namespace
}  // namespace kestro::psd
