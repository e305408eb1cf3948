// Helpers for the editor tests: running commands on an editor and reading the outcome.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/snapshot.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_store.h"

namespace kestro::test {

// Runs the command; empty on success, else the error text.
inline std::string run(Editor& editor, const std::string& command) {
  try {
    dispatch_command(&editor, command.c_str());
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

inline std::string run_json(Editor& editor, const json& command) { return run(editor, command.dump()); }

// Runs the command and fails the test when it fails.
inline void must(Editor& editor, const std::string& command) {
  const std::string error = run(editor, command);
  ASSERT_EQ(error, "") << command;
}

inline std::uint64_t active_id(const Editor& editor) {
  return editor.current.document.active_layer_id().value_or(0);
}

inline std::string id_text(std::uint64_t id) { return std::to_string(id); }

// Makes the layer an instance of a new embedded source made by this engine, placed over its
// bounds; returns the source for the test to alter.
inline SmartObjectSource& make_smart_object(Document& document, Layer& layer,
                                            const std::string& source_uuid = "source-1",
                                            const std::string& placed_uuid = "placed-1") {
  SmartObjectSource& source = document.metadata().smart_objects.add_embedded(
      source_uuid, layer.name() + ".psd", "8BPS",
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(40, 7)));
  source.file_creator = "DaZo";
  const Rect b = layer.bounds();
  SmartObjectPlacement placement;
  placement.source_uuid = source_uuid;
  placement.transform = {double(b.x), double(b.y), double(b.x + b.width), double(b.y),
                         double(b.x + b.width), double(b.y + b.height), double(b.x),
                         double(b.y + b.height)};
  placement.width = b.width;
  placement.height = b.height;
  set_layer_smart_object_metadata(layer, placement, placed_uuid, "SoLd", "", "kestro_raster");
  return source;
}

}  // namespace kestro::test
