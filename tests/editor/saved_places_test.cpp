// Where layers that show nothing of their own stand (groups, layers a crop emptied), and which
// layer is active once a group is gone: a document and the file it saved, opened again, must
// show the same and take the next commands alike, as a host goes on after saving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "session_compare.h"
#include "session_twin.h"

namespace kestro::test {
namespace {

struct GoOnCase {
  const char* name;
  std::vector<std::string> before;  // on a new 40 x 30 canvas, which is then saved and opened again
  std::vector<std::string> after;   // on the document and on the file opened again (ids as text,
                                    // which the file's own ids replace)
  // The document at the end: each layer as "type x,y widthxheight", the snapshot's order,
  // and the place of the active layer in that list.
  std::string layers;
  int active = 0;
};

json snapshot_of(HostEditor& editor) { return json::parse(editor.snapshot()); }

std::string shown_places(const json& snapshot) {
  std::string out;
  for (const json& layer : snapshot.at("layers")) {
    if (!out.empty()) out += "; ";
    out += layer.at("type").get<std::string>() + " " + layer.at("x").dump() + "," + layer.at("y").dump() + " " +
           layer.at("width").dump() + "x" + layer.at("height").dump();
  }
  return out;
}

int active_index(const json& snapshot) {
  const json& layers = snapshot.at("layers");
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].at("id") == snapshot.at("activeLayerId")) return int(i);
  }
  return -1;
}

const char* const kFill = R"({"op":"fill","color":"#336699"})";
const char* const kAddGroup = R"({"op":"add_group"})";
const char* const kAddLayer = R"({"op":"add_layer"})";

TEST(SavedPlaces, DocumentAndSavedFileGoOnAlike) {
  const std::vector<GoOnCase> cases = {
      // A turn by any angle left a group 1 x 1 where its empty bounds' corner turned to; the
      // file keeps none.
      {"an empty group turned by 30 degrees", {kFill, kAddGroup, R"({"op":"rotate","degrees":30})"},
       {R"({"op":"rotate","degrees":-12.5})"}, "pixel 0,0 59x56; group 0,0 0x0", 1},
      // A group stands where a file puts it, at the origin: a move takes its layers by the
      // same step in both documents.
      {"a group moved, saved and moved again",
       {kFill, kAddGroup, R"({"op":"move_to_group","layerId":"1","parentId":"2"})",
        R"({"op":"move_layer","layerId":"2","x":5,"y":3})"},
       {R"({"op":"move_layer","layerId":"2","x":8,"y":8})"}, "group 0,0 0x0; pixel 13,11 40x30", 0},
      // Quarter turns and moves carried an emptied layer's corner away from the origin.
      {"a layer emptied by a crop, turned and moved",
       {kFill, kAddLayer, R"({"op":"move_layer","layerId":"2","x":100,"y":0})",
        R"({"op":"crop","x":0,"y":0,"width":20,"height":20})", R"({"op":"rotate","degrees":90})"},
       {R"({"op":"move_layer","layerId":"2","x":3,"y":4})", R"({"op":"rotate","degrees":180})"},
       "pixel 0,0 20x20; pixel 0,0 0x0", 1},
      // Ungrouping the active group left the active layer naming no layer.
      {"the active group ungrouped",
       {kFill, kAddLayer, kAddGroup, R"({"op":"move_to_group","layerId":"2","parentId":"3"})",
        R"({"op":"select_layer","layerId":"3"})"},
       {R"({"op":"ungroup_layer","layerId":"3"})"}, "pixel 0,0 40x30; pixel 0,0 40x30", 1},
      {"the active group ungrouped while empty",
       {kFill, kAddGroup, kAddLayer, R"({"op":"select_layer","layerId":"2"})"},
       {R"({"op":"ungroup_layer","layerId":"2"})"}, "pixel 0,0 40x30; pixel 0,0 40x30", 1},
  };
  for (const GoOnCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostEditor document(40, 30);
    for (const std::string& command : c.before) ASSERT_EQ(document.send(command), "") << command;
    SessionTwin reopened(document.write_psd());
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    if (std::optional<SessionCommand> select = reopened.select_like(snapshot_of(document))) {
      ASSERT_EQ(document.send(select->command.dump()), "");
    }
    EXPECT_EQ(reopened.difference(document, session_render(document), snapshot_of(document)), "")
        << "as the file opened";
    for (const std::string& command : c.after) {
      SessionCommand next;
      next.command = json::parse(command);
      const json before = snapshot_of(document);
      ASSERT_EQ(document.send(command), "") << command;
      ASSERT_EQ(reopened.send(next, before), "") << command;
      EXPECT_EQ(reopened.difference(document, session_render(document), snapshot_of(document)), "")
          << "after " << command;
    }
    const json snapshot = snapshot_of(document);
    EXPECT_EQ(shown_places(snapshot), c.layers);
    EXPECT_EQ(active_index(snapshot), c.active);
  }
}

}  // namespace
}  // namespace kestro::test
