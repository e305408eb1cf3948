// Tests that no command takes a document past the layer records a saved file may hold (8,000,
// groups counting two), that a refused command leaves the document as it was, and that a file
// past the limit opens with a warning, is refused by saves with the same text, and saves and
// reopens once deleting or merging brings it within.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "model/document.h"
#include "model/vector_shape_content.h"
#include "psd/document/layer_record_count.h"
#include "support/psd_layer_records.h"
#include "vector/path_builders.h"
#include "vector/vector_compound.h"

namespace kestro::test {
namespace {

// The texts, as the user reads them: a command's result past the limit, an opened file past it
// and a save of a document past it.
std::string refused_text(std::size_t records) {
  return "此操作会使文档有 " + std::to_string(records) +
         " 个图层记录（每个图层组计为 2 个），超过 PSD/PSB 文件最多 8000 个的限制，之后将无法保存。"
         "请先删除或合并图层。";
}
std::string opened_text(std::size_t records) {
  return "此文件有 " + std::to_string(records) +
         " 个图层记录（每个图层组计为 2 个），超过 PSD/PSB 文件最多 8000 个的限制。"
         "请删除或合并图层，减到 8000 个以内后才能保存。";
}
std::string past_limit_text(std::size_t records) {
  return "文档有 " + std::to_string(records) +
         " 个图层记录（每个图层组计为 2 个），超过 PSD/PSB 文件最多 8000 个的限制，无法保存。"
         "请删除或合并图层，减到 8000 个以内后再保存。";
}

void put_length(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t length, int size) {
  for (int i = 0; i < size; ++i) out[at + std::size_t(i)] = std::uint8_t(length >> (8 * (size - 1 - i)));
}

// The bytes of a 4 x 4 RGB file whose layer records are `plan`, bottom record first: 'p' a
// 1 x 1 pixel layer, 'e' the divider that closes a group (it comes first), 'g' the group's own
// record. Written directly, so that 20,000 records take a moment.
std::vector<std::uint8_t> planned_file(const std::string& plan, bool psb) {
  std::vector<std::uint8_t> out;
  out.reserve(plan.size() * 96 + 256);
  const auto put = [&out](std::uint64_t value, int size) {
    for (int i = size; i-- > 0;) out.push_back(std::uint8_t(value >> (8 * i)));
  };
  const auto text = [&out](const char* chars) {
    for (; *chars != 0; ++chars) out.push_back(std::uint8_t(*chars));
  };
  const int wide = psb ? 8 : 4;
  text("8BPS");
  put(psb ? 2 : 1, 2);
  put(0, 6);
  put(3, 2);  // channels
  put(4, 4);  // height
  put(4, 4);  // width
  put(8, 2);
  put(3, 2);  // RGB
  put(0, 4);  // colour-mode data
  put(0, 4);  // image resources
  const std::size_t section = out.size();
  put(0, wide);
  const std::size_t info = out.size();
  put(0, wide);
  put(plan.size(), 2);
  for (const char kind : plan) {
    const bool pixel = kind == 'p';
    put(0, 4);
    put(0, 4);
    put(pixel ? 1 : 0, 4);
    put(pixel ? 1 : 0, 4);
    put(pixel ? 4 : 0, 2);
    if (pixel) {
      for (const int id : {-1, 0, 1, 2}) {
        put(std::uint16_t(id), 2);
        put(3, wide);  // the compression code and one byte
      }
    }
    text("8BIMnorm");
    put(255, 1);
    put(0, 3);
    put(pixel ? 12 : 28, 4);  // extra data
    put(0, 4);                // mask data
    put(0, 4);                // blending ranges
    text("\1L");
    put(0, 2);
    if (!pixel) {
      text("8BIMlsct");
      put(4, 4);
      put(kind == 'g' ? 1 : 3, 4);  // an open folder, or the divider that closes it
    }
  }
  std::uint8_t shade = 0;
  for (const char kind : plan) {
    if (kind != 'p') continue;
    shade = std::uint8_t(shade * 5 + 17);
    for (const std::uint8_t value : {std::uint8_t(255), shade, std::uint8_t(255 - shade), std::uint8_t(90)}) {
      put(0, 2);
      out.push_back(value);
    }
  }
  if ((out.size() - info - wide) % 2 != 0) out.push_back(0);
  put_length(out, info, out.size() - info - wide, wide);
  put(0, 4);  // global layer mask
  put_length(out, section, out.size() - section - wide, wide);
  put(0, 2);  // raw image data
  out.insert(out.end(), 3 * 16, 255);
  return out;
}

Layer one_pixel(Document& document, const std::string& name) {
  return Layer(document.allocate_layer_id(), name, PixelBuffer(1, 1, PixelFormat::rgba8()));
}

// Where the document of a 4 x 4 editor filled by `fill_records` keeps its group and its top
// layer.
struct FilledIds {
  std::uint64_t group = 0;
  std::uint64_t top = 0;
};

// Fills a new 4 x 4 editor (its background, one record) up to `records` layer records (at least
// 5): a group of one pixel layer (three records) and 1 x 1 pixel layers above it, the top one
// active.
FilledIds fill_records(HostEditor& editor, std::size_t records) {
  Document& document = editor.document();
  Layer group(document.allocate_layer_id(), "G", LayerKind::group);
  group.add_child(one_pixel(document, "in G"));
  FilledIds ids{group.id(), 0};
  document.add_layer(std::move(group));
  for (std::size_t count = 4; count < records; ++count) {
    Layer layer = one_pixel(document, "L");
    ids.top = layer.id();
    document.add_layer(std::move(layer));
  }
  document.set_active_layer(ids.top);
  return ids;
}

std::string with_ids(std::string command, const FilledIds& ids) {
  const std::pair<std::string, std::uint64_t> names[] = {{"{group}", ids.group}, {"{top}", ids.top}};
  for (const auto& [name, id] : names) {
    for (std::size_t at = command.find(name); at != std::string::npos; at = command.find(name)) {
      command.replace(at, name.size(), std::to_string(id));
    }
  }
  return command;
}

// How a step reaches the editor: dazo_editor_dispatch, dazo_editor_put_pixels with a 1 x 1
// image, or dazo_editor_preview.
enum class StepRoute { dispatched, handed_pixels, previewed };

struct Step {
  StepRoute route;
  std::string command;
};

std::string send_step(HostEditor& editor, const Step& step, const FilledIds& ids) {
  const std::string command = with_ids(step.command, ids);
  const std::uint8_t pixel[4] = {10, 200, 30, 255};
  switch (step.route) {
    case StepRoute::dispatched: return editor.send(command);
    case StepRoute::handed_pixels: return editor.put(command, pixel, 1, 1);
    case StepRoute::previewed: return editor.preview(command, 64);
  }
  return "no route";
}

// Runs every command that adds layer records (and some that add none or remove some) on a
// document of `records` records: each is refused exactly when some point of it would pass 8,000
// records, with the text naming that count, and a refused one leaves the revision, the history
// and the written file as they were; an accepted one leaves the records it adds. Each row starts
// from the same document: an accepted command is undone (or its interactive edit cancelled).
void check_commands_at(std::size_t records) {
  struct Row {
    const char* name;
    std::vector<Step> steps;  // the last one is the command looked at
    int peak;                 // the most records it adds at any point
    int net;                  // the records it adds in the end
  };
  const std::string curves = R"("kind":"curves","points":[{"x":0,"y":0},{"x":128,"y":160},{"x":255,"y":255}])";
  const std::vector<Row> rows = {
      {"add_layer", {{StepRoute::dispatched, R"({"op":"add_layer"})"}}, 1, 1},
      {"add_group", {{StepRoute::dispatched, R"({"op":"add_group"})"}}, 2, 2},
      {"duplicate_layer", {{StepRoute::dispatched, R"({"op":"duplicate_layer"})"}}, 1, 1},
      {"duplicate_layer of a group",
       {{StepRoute::dispatched, R"({"op":"duplicate_layer","layerId":"{group}"})"}}, 3, 3},
      {"add_adjustment", {{StepRoute::dispatched, R"({"op":"add_adjustment",)" + curves + "}"}}, 1, 1},
      {"add_image", {{StepRoute::handed_pixels, R"({"op":"add_image"})"}}, 1, 1},
      {"place_image", {{StepRoute::handed_pixels, R"({"op":"place_image"})"}}, 1, 1},
      {"set_text making a layer", {{StepRoute::handed_pixels, R"({"op":"set_text","text":"A"})"}}, 1, 1},
      {"place_image in a placement edit",
       {{StepRoute::dispatched, R"({"op":"begin_edit","kind":"placement"})"},
        {StepRoute::handed_pixels, R"({"op":"place_image"})"}},
       1, 1},
      {"batch adding a layer", {{StepRoute::dispatched, R"({"op":"batch","commands":[{"op":"add_layer"}]})"}}, 1, 1},
      {"batch deleting a layer and adding two",
       {{StepRoute::dispatched, R"({"op":"batch","commands":[{"op":"delete_layer","layerId":"{top}"},)"
                                R"({"op":"add_layer"},{"op":"add_layer"}]})"}},
       1, 1},
      // The limits hold after every command of a batch, measured from where the batch began.
      {"batch adding a layer and deleting it",
       {{StepRoute::dispatched, R"({"op":"batch","commands":[{"op":"add_layer"},{"op":"delete_layer"}]})"}}, 1, 0},
      {"preview of add_adjustment", {{StepRoute::previewed, R"({"op":"add_adjustment",)" + curves + "}"}}, 1, 0},
      {"set_opacity", {{StepRoute::dispatched, R"({"op":"set_opacity","opacity":0.5})"}}, 0, 0},
      {"shape", {{StepRoute::dispatched, R"({"op":"shape","x":0,"y":0,"width":1,"height":1})"}}, 0, 0},
      {"convert_smart_object", {{StepRoute::dispatched, R"({"op":"convert_smart_object"})"}}, 0, 0},
      {"move_to_group",
       {{StepRoute::dispatched, R"({"op":"move_to_group","layerId":"{top}","parentId":"{group}"})"}}, 0, 0},
      {"merge_down", {{StepRoute::dispatched, R"({"op":"merge_down"})"}}, 0, -1},
      {"delete_layer", {{StepRoute::dispatched, R"({"op":"delete_layer"})"}}, 0, -1},
      {"ungroup_layer", {{StepRoute::dispatched, R"({"op":"ungroup_layer","layerId":"{group}"})"}}, 0, -2},
  };
  HostEditor editor(4, 4);
  const FilledIds ids = fill_records(editor, records);
  const std::vector<std::uint8_t> unchanged = editor.write_psd();
  ASSERT_FALSE(unchanged.empty()) << dazo_editor_last_error();
  const std::uint64_t revision = editor.editor().current.revision;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " on " + std::to_string(records) + " records");
    for (std::size_t i = 0; i + 1 < row.steps.size(); ++i) ASSERT_EQ(send_step(editor, row.steps[i], ids), "");
    const std::size_t undo = editor.editor().undo.size();
    const std::size_t peak = records + std::size_t(row.peak);
    const std::string error = send_step(editor, row.steps.back(), ids);
    if (peak > psd::kLayerRecordLimit) {
      EXPECT_EQ(error, refused_text(peak));
      EXPECT_EQ(editor.editor().current.revision, revision);
      EXPECT_EQ(editor.editor().undo.size(), undo);
      EXPECT_EQ(psd::layered_record_count(editor.document()), records);
      EXPECT_TRUE(editor.write_psd() == unchanged) << "the written file changed";
    } else {
      ASSERT_EQ(error, "");
      if (row.steps.back().route != StepRoute::previewed) {
        EXPECT_EQ(psd::layered_record_count(editor.document()), std::size_t(std::int64_t(records) + row.net));
        if (!editor.editor().pending) {
          ASSERT_EQ(editor.send(R"({"op":"undo"})"), "");
        }
      }
    }
    if (editor.editor().pending) {
      const std::string token = std::to_string(editor.editor().pending->token);
      ASSERT_EQ(editor.send(R"({"op":"cancel_edit","token":)" + token + "}"), "");
    }
    ASSERT_EQ(editor.editor().current.revision, revision);
  }
}

TEST(LayerRecordLimit, CommandsOn7999RecordsPassTheLimitOnlyByTwoOrMore) { check_commands_at(7999); }
TEST(LayerRecordLimit, CommandsOn8000RecordsThatAddRecordsAreRefused) { check_commands_at(8000); }

// The count the limit holds a document to is the saved file's, not the layer tree's: a compound
// shape is saved as a group of its parts. A background, 7,995 pixel layers and a compound shape
// of two parts are 8,000 records in 7,997 layers: a layer more is refused, the document saves.
TEST(LayerRecordLimit, TheRecordsCountedAreTheSavedFilesOnes) {
  HostEditor editor(4, 4);
  Document& document = editor.document();
  for (int i = 0; i < 7995; ++i) document.add_layer(one_pixel(document, "L"));
  std::vector<Layer> parts;
  for (const double x : {0.0, 2.0}) {
    Layer part(document.allocate_layer_id(), "part", PixelBuffer());
    part.metadata()["kestro.vector.shape"] = "1";
    VectorShapeContent content;
    content.path = path_of({rectangle(x, 0, x + 2, 4)});
    content.fill.color = {0, 90, 200};
    part.set_vector_shape(content);
    parts.push_back(std::move(part));
  }
  const Layer* sources[] = {&parts[0], &parts[1]};
  Layer compound(document.allocate_layer_id(), "compound", PixelBuffer());
  compound.metadata()["kestro.vector.shape"] = "1";
  compound.set_vector_shape(combine_vector_appearances(sources));
  document.add_layer(std::move(compound));
  ASSERT_EQ(document.layers().size(), 7997u);

  EXPECT_EQ(editor.send(R"({"op":"add_layer"})"), refused_text(8001));
  EXPECT_EQ(editor.send(R"({"op":"set_opacity","opacity":0.5})"), "");
  const std::vector<std::uint8_t> file = editor.write_psd();
  ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
  EXPECT_EQ(std::abs(psd_file_parts(file).count), 8000);
}

// The warnings the snapshot shows, as the state keeps them (the snapshot of 20,000 layers takes
// seconds under the sanitizers).
const std::vector<std::string>& opened_warnings(HostEditor& editor) { return editor.editor().current.warnings; }

std::uint64_t id_of_top(HostEditor& editor) { return editor.document().layers().back().id(); }

// The command `op` on the layer `id`, with `members` besides.
std::string on_layer(const std::string& op, std::uint64_t id, nlohmann::json members = nlohmann::json::object()) {
  members["op"] = op;
  members["layerId"] = std::to_string(id);
  return members.dump();
}

// Files of 8,001 and 20,000 layer records (groups among them) open with the warning that names
// their count and what helps; every save, PSD and PSB, is refused with a text that says the same;
// commands that add no records still work (and undo, redo), one that adds a record is refused;
// once deleting or merging brings the document within 8,000 records, it saves, and the file
// reopens without the warning, holding those records.
TEST(LayerRecordLimit, FilesPastTheLimitOpenWarnedAndSaveOnceWithin) {
  struct Case {
    const char* name;
    std::string plan;
    bool psb;
    std::size_t records;
    // The command that brings the document within the limit, given the opened editor.
    std::function<std::string(HostEditor&)> within;
    std::size_t records_within;
  };
  const std::string group_of_three = "e" + std::string(3, 'p') + "g";
  const std::vector<Case> cases = {
      {"8,001 records, a layer deleted", group_of_three + std::string(7996, 'p'), false, 8001,
       [](HostEditor& e) { return on_layer("delete_layer", id_of_top(e)); }, 8000},
      {"8,001 records, two layers merged", std::string(7996, 'p') + group_of_three, true, 8001,
       [](HostEditor& e) { return on_layer("merge_down", e.document().layers().rbegin()[1].id()); }, 8000},
      {"20,000 records, a group of 12,001 deleted", "e" + std::string(11999, 'p') + "g" + std::string(7999, 'p'), false,
       20000, [](HostEditor& e) { return on_layer("delete_layer", e.document().layers().front().id()); }, 7999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostEditor editor(planned_file(c.plan, c.psb));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    ASSERT_EQ(psd::layered_record_count(editor.document()), c.records);
    const std::vector<std::string>& warnings = opened_warnings(editor);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), opened_text(c.records)), 1);
    for (const bool psb : {false, true}) {
      EXPECT_TRUE(editor.write_psd(psb).empty());
      EXPECT_EQ(std::string(dazo_editor_last_error()), past_limit_text(c.records));
    }

    EXPECT_EQ(editor.send(R"({"op":"add_layer"})"), refused_text(c.records + 1));
    EXPECT_EQ(editor.send(on_layer("set_opacity", id_of_top(editor), {{"opacity", 0.5}})), "");
    EXPECT_EQ(editor.send(R"({"op":"undo"})"), "");
    EXPECT_EQ(editor.send(R"({"op":"redo"})"), "");
    // A batch that adds a layer but removes more leaves fewer records, though maybe still more
    // than 8,000.
    const nlohmann::json fewer = {
        {"op", "batch"},
        {"commands", nlohmann::json::array({nlohmann::json::parse(on_layer("delete_layer", id_of_top(editor))),
                                            nlohmann::json::parse(on_layer(
                                                "delete_layer", editor.document().layers().rbegin()[1].id())),
                                            {{"op", "add_layer"}}})}};
    EXPECT_EQ(editor.send(fewer.dump()), "");
    EXPECT_LT(psd::layered_record_count(editor.document()), c.records);
    EXPECT_EQ(editor.send(R"({"op":"undo"})"), "");
    ASSERT_EQ(editor.send(c.within(editor)), "");
    ASSERT_EQ(psd::layered_record_count(editor.document()), c.records_within);

    // Saved as the file came (each save writes the same records either way).
    const std::vector<std::uint8_t> file = editor.write_psd(c.psb);
    ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
    if (!c.psb) {
      EXPECT_EQ(std::size_t(std::abs(psd_file_parts(file).count)), c.records_within);
    }
    HostEditor reopened(file);
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(psd::layered_record_count(reopened.document()), c.records_within);
    for (const std::string& warning : opened_warnings(reopened)) {
      EXPECT_FALSE(warning.starts_with("此文件有 ")) << warning;
    }
    EXPECT_EQ(reopened.send(R"({"op":"add_layer"})"), c.records_within < 8000 ? "" : refused_text(8001));
  }
}

}  // namespace
}  // namespace kestro::test
