// The command protocol: parsing a command, the operations the dispatch handles itself
// (history, saved status, layer selection, batches, interactive edits), and the
// transaction that commits every editing op.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/command_json.h"
#include "editor/command_limits.h"
#include "editor/editor.h"
#include "model/layer.h"

namespace kestro {

// The command text as a JSON object. Fails with "命令不能为空。" for null and "命令必须为 JSON
// 对象。" for another value; syntax errors raise the JSON library's parse error.
json parse(const char* text);

// The work of dazo_editor_dispatch: parses the command, refuses a null editor with
// "编辑文档已关闭。", then holds the editor's lock while the op runs. Throws on failure,
// leaving the editor as it was.
void dispatch_command(Editor* editor, const char* command_json);

// The ops the dispatch function runs on the editor itself (rows of the op table). A batch
// ("commands": 1 to 64 objects whose ops are editing ops) runs on one copy and commits as
// one history entry (run_batch with the default limits); "set_saved" records the reported
// "revision" as saved when it is the current one.
void batch_command(Editor& editor, const json& command);
void set_saved_command(Editor& editor, const json& command);
void mark_dirty_command(Editor& editor, const json& command);
void reset_history_command(Editor& editor, const json& command);
void select_layer_command(Editor& editor, const json& command);
void undo_command(Editor& editor, const json& command);
void redo_command(Editor& editor, const json& command);

// What the commands of one batch may do together: the dab pixels of its brush commands, and
// the pixel bytes of the layers its other commands rewrite, counted each time a command
// rewrites one.
struct BatchLimits {
  std::uint64_t brush_work = kMaxBrushWork;
  std::uint64_t rewritten_pixel_bytes = kMaxBatchPixelBytes;
};

// A batch under the given limits: fails before any command runs with the message its
// forecast finds (forecast_batch: the canvas limit's, the re-open budget's or
// kBatchWorkMessage, from the sizes the commands name), with kBrushWorkMessage before a
// brush command that would pass what the earlier ones left, with kBatchWorkMessage after the
// command that passes the rewritten-bytes limit, and with the size-limit messages after a
// command whose result passes them, leaving the editor as it was in each case.
void run_batch(Editor& editor, const json& command, const BatchLimits& limits);

// Runs one editing op on a copy of the current state and commits the copy.
void transaction(Editor& editor, const json& command, const std::string& op);

// The end of every transaction: the canvas limit and the re-open budget on `next`, the
// saved composite dropped, every layer marked for re-rendering, the next revision stamped,
// then the commit rule.
void finish_transaction(Editor& editor, State next);

// Makes `next` current. Without a pending edit the old state goes onto the undo stack and
// the redo stack empties; with one there is no history entry and the pending edit follows
// its target layer.
void commit(Editor& editor, State next);

// Advances the render revision of every layer of the tree.
void touch_tree(std::vector<Layer>& layers);

// trim_history, emptying both stacks if it fails: the change it follows stays committed.
void trim_history_or_clear(Editor& editor);

}  // namespace kestro
