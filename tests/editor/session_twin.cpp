// A saved and reopened document that follows the session's commands.
#include "session_twin.h"

#include <map>
#include <utility>

#include "session_compare.h"

namespace kestro::test {
namespace {

// The places of the layers in the snapshot's list, by id.
std::map<std::string, int> layer_places(const json& snapshot) {
  // A place is the layer's index in the list, counted from 0, so it means the same in two
  // documents whose ids differ but whose lists agree.
  std::map<std::string, int> places;
  const json& layers = snapshot.at("layers");
  for (std::size_t i = 0; i < layers.size(); ++i) places[layers[i].at("id").get<std::string>()] = int(i);
  return places;
}

// Null stands for no layer, such as a layer without a parent or a document without an active
// layer. An id missing from the list becomes a text instead of throwing, so it shows up in the
// comparison.
json place_of(const std::map<std::string, int>& places, const json& id) {
  if (!id.is_string()) return nullptr;
  const auto it = places.find(id.get<std::string>());
  return it != places.end() ? json(it->second) : json("unknown layer " + id.get<std::string>());
}

// Layer ids of a command (and of the commands of a batch) replaced through `ids`.
void translate_ids(json& command, const std::map<std::string, std::string>& ids) {
  // An id without an entry in `ids` stays as it is and goes out unchanged.
  for (const char* member : {"layerId", "parentId"}) {
    if (!command.contains(member) || !command.at(member).is_string()) continue;
    const auto it = ids.find(command.at(member).get<std::string>());
    if (it != ids.end()) command[member] = it->second;
  }
  if (command.contains("commands") && command.at("commands").is_array()) {
    // The inner commands are changed in place, and a batch inside a batch is reached by the same
    // recursion.
    for (json& inner : command.at("commands")) translate_ids(inner, ids);
  }
}

}  // namespace

json comparable_document(const json& snapshot) {
  const std::map<std::string, int> places = layer_places(snapshot);
  // Smart-object sources are numbered in order of appearance: placing an image makes a
  // random id.
  std::map<std::string, int> sources;
  json layers = json::array();
  // Each layer is taken by value, because members are erased and rewritten below while the
  // snapshot has to stay whole for later translations.
  for (json layer : snapshot.at("layers")) {
    layer.erase("id");
    layer["parentId"] = place_of(places, layer.at("parentId"));
    json& smart_object = layer.at("smartObject");
    if (smart_object.is_object()) {
      const std::string id = smart_object.at("sourceId").get<std::string>();
      // A source seen before keeps its first number: sources a, b, a become 0, 1, 0. Layers
      // sharing one source therefore still compare as sharing it, whatever the ids are.
      smart_object["sourceId"] = sources.try_emplace(id, int(sources.size())).first->second;
    }
    json& text = layer.at("text");
    if (layer.at("type") == "adjustment") {
      // An adjustment layer covers the canvas whatever its bounds: a new one has none, one
      // read from a file the canvas's.
      for (const char* member : {"x", "y", "width", "height"}) layer.erase(member);
    }
    if (text.is_object()) text = comparable_text(std::move(text));
    layers.push_back(std::move(layer));
  }
  json pending = snapshot.at("pendingEdit");
  if (pending.is_object()) {
    // The new object is built from copies of the old members before it replaces them. The token is
    // left out because each document has its own.
    pending = {{"changed", pending.at("changed")},
               {"kind", pending.at("kind")},
               {"layerId", place_of(places, pending.at("layerId"))}};
  }
  return {{"activeLayerId", place_of(places, snapshot.at("activeLayerId"))},
          {"height", snapshot.at("height")},
          {"layers", std::move(layers)},
          {"pendingEdit", std::move(pending)},
          {"selection", snapshot.at("selection")},
          {"width", snapshot.at("width")}};
}

// When the file does not open, snapshot_ stays null and the methods that read its members would
// throw, so is_open() has to be checked first.
SessionTwin::SessionTwin(std::span<const std::uint8_t> file) : editor_(file) {
  if (editor_.is_open()) snapshot_ = json::parse(editor_.snapshot());
}

// Pairs the layers by index, so both snapshots must date from before the command. With [a, b] in
// the session and [p, q] here, a command on b goes to q.
json SessionTwin::translated(json command, const json& session) const {
  // The two lists hold the same layers in the same order while the documents agree.
  std::map<std::string, std::string> ids;
  const json& theirs = session.at("layers");
  const json& mine = snapshot_.at("layers");
  for (std::size_t i = 0; i < theirs.size() && i < mine.size(); ++i) {
    ids[theirs[i].at("id").get<std::string>()] = mine[i].at("id").get<std::string>();
  }
  translate_ids(command, ids);
  const json& pending = snapshot_.at("pendingEdit");
  if (command.contains("token") && pending.is_object()) command["token"] = pending.at("token");
  if (command.at("op") == "set_saved") command["revision"] = snapshot_.at("revision");
  return command;
}

// There are three outcomes: the session's active layer is selected here, a command for the session
// is returned, or nothing is needed because neither document has an active layer.
std::optional<SessionCommand> SessionTwin::select_like(const json& session) {
  const json& active = session.at("activeLayerId");
  const json& mine = snapshot_.at("activeLayerId");
  const json& theirs = session.at("layers");
  const json& layers = snapshot_.at("layers");
  if (active.is_string()) {
    SessionCommand select;
    select.command = {{"op", "select_layer"}, {"layerId", active}};
    send(select, session);
    return std::nullopt;
  }
  if (!mine.is_string()) return std::nullopt;
  for (std::size_t i = 0; i < layers.size() && i < theirs.size(); ++i) {
    if (layers[i].at("id") != mine) continue;
    SessionCommand select;
    // The id comes from the session's list at the same index, since the caller sends this command
    // to the session's document.
    select.command = {{"op", "select_layer"}, {"layerId", theirs[i].at("id")}};
    return select;
  }
  return std::nullopt;
}

// Translation comes first because it reads snapshot_ as it was before the command. The snapshot is
// then renewed even after a refusal; if that fails, its error is returned in place of the
// command's and the old snapshot stays.
std::string SessionTwin::send(const SessionCommand& planned, const json& session) {
  const std::string text = translated(planned.command, session).dump();
  const std::optional<HostImage>& image = planned.image;
  const std::string error = image ? editor_.put(text, image->rgba, image->width, image->height) : editor_.send(text);
  const std::string snapshot = editor_.snapshot();
  if (snapshot.empty()) return "the snapshot failed: " + std::string(dazo_editor_last_error());
  snapshot_ = json::parse(snapshot);
  return error;
}

// The renders are compared first, and the layers and other members only when those match. Without
// an image kept in `shown`, the difference is worked out from the two live editors.
std::string SessionTwin::difference(HostEditor& session_editor, const SessionRender& shown, const json& session) {
  const SessionRender render = session_render(editor_);
  if (!render.same_as(shown)) {
    return "it renders otherwise: " +
           (shown.image ? render_difference(shown, render) : documents_render_difference(session_editor, editor_));
  }
  return document_difference(comparable_document(session), comparable_document(snapshot_));
}

std::string document_difference(const json& want, const json& got) {
  if (got == want) return "";
  const json& want_layers = want.at("layers");
  const json& got_layers = got.at("layers");
  // The counts must match before the loop below, which uses one index for both lists.
  if (want_layers.size() != got_layers.size()) {
    return "it has " + std::to_string(got_layers.size()) + " layers instead of " + std::to_string(want_layers.size());
  }
  for (std::size_t i = 0; i < want_layers.size(); ++i) {
    if (got_layers[i] == want_layers[i]) continue;
    std::string out = "layer " + std::to_string(i) + " (" + want_layers[i].at("name").dump() + ") differs:";
    for (const auto& [member, value] : want_layers[i].items()) {
      // A missing member is read as null. The conditional yields a temporary copy, which the
      // reference keeps alive for the loop's body.
      const json& other = got_layers[i].contains(member) ? got_layers[i].at(member) : json();
      if (other != value) out += "\n    \"" + member + "\": " + other.dump() + " instead of " + value.dump();
    }
    return out;
  }
  // Reaching this point means that all layers are equal, so the difference lies in another member,
  // such as the selection or the canvas size.
  std::string out = "the document differs:";
  for (const auto& [member, value] : want.items()) {
    if (member != "layers" && got.at(member) != value) {
      out += "\n    \"" + member + "\": " + got.at(member).dump() + " instead of " + value.dump();
    }
  }
  return out;
}

}  // namespace kestro::test
