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

}  // namespace kestro::test
