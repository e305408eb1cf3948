// The command protocol: dispatch, transactions, the commit rule, batches and the history
// and status operations.
#include "editor/command_protocol.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/batch_work_estimate.h"
#include "editor/command_limits.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/editor_ops.h"
#include "editor/history.h"
#include "editor/mutation_dispatcher.h"
#include "editor/pending_edits.h"
#include "editor/size_limits.h"

namespace kestro {
namespace {

constexpr std::size_t kMaxBatchCommands = 64;
// A saved revision that no state reaches.
constexpr std::uint64_t kNeverSaved = 9'223'372'036'854'775'807ULL;
constexpr const char* kChangedWhileSaving = "文档在保存期间已变化，仍保留未保存状态。";

// A batch holds the editing ops of the op table, built or not.
bool batchable(std::string_view op) {
  const EditorOp* entry = find_editor_op(op);
  return entry != nullptr && entry->route == OpRoute::editing;
}

// The member "revision" the host reports: any JSON number, a fraction truncated. A
// floating-point value outside the unsigned 64-bit range has no integer value and names no
// revision.
std::uint64_t reported_revision(const json& value) {
  if (!value.is_number()) fail("参数必须为数字：revision");
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!(d > -1.0 && d < 18446744073709551616.0)) fail(kChangedWhileSaving);
    return std::uint64_t(d);
  }
  return value.get<std::uint64_t>();
}

// The pixel revision of every layer of a tree, by layer id.
using PixelRevisions = std::unordered_map<std::uint64_t, std::uint64_t>;

void collect_pixel_revisions(const std::vector<Layer>& layers, PixelRevisions& revisions) {
  for (const Layer& layer : layers) {
    revisions[layer.id()] = layer.pixel_revision();
    collect_pixel_revisions(layer.children(), revisions);
  }
}

// The pixel bytes of the layers that are new or whose pixels changed since `before`.
// Revisions come from one process-wide counter, so a changed layer never shows an old one.
std::uint64_t rewritten_pixel_bytes(const std::vector<Layer>& layers, const PixelRevisions& before) {
  std::uint64_t bytes = 0;
  for (const Layer& layer : layers) {
    const auto it = before.find(layer.id());
    if (it == before.end() || it->second != layer.pixel_revision()) {
      bytes += layer.pixels().byte_size();
    }
    bytes += rewritten_pixel_bytes(layer.children(), before);
  }
  return bytes;
}

void step_history(Editor& editor, bool undo) {
  std::deque<State>& source = undo ? editor.undo : editor.redo;
  std::deque<State>& other = undo ? editor.redo : editor.undo;
  if (source.empty()) fail("没有可撤销/重做的操作。");
  other.push_back(std::move(editor.current));
  editor.current = std::move(source.back());
  source.pop_back();
  trim_history_or_clear(editor);
}

}  // namespace

void batch_command(Editor& editor, const json& command) { run_batch(editor, command, BatchLimits{}); }

void run_batch(Editor& editor, const json& command, const BatchLimits& limits) {
  const auto found = command.find("commands");
  if (found == command.end() || !found->is_array() || found->empty() ||
      found->size() > kMaxBatchCommands) {
    fail("批量编辑需要 1–64 条命令。");
  }
  const json& list = *found;
  for (const json& element : list) {
    const auto op = element.is_object() ? element.find("op") : element.end();
    if (!element.is_object() || op == element.end() || !op->is_string()) {
      fail("批量编辑的每条命令必须为含 op 的对象。");
    }
    const std::string& name = op->get_ref<const std::string&>();
    if (!batchable(name)) fail("此命令不能加入批量编辑：" + name);
  }
  // What the commands will do to the canvas and the layers follows from the sizes they state:
  // a batch that would pass the canvas limit, the re-open budget or the rewritten-bytes
  // limit with them alone is refused before anything runs, as it would be when running.
  const BatchForecast forecast = forecast_batch(editor.current, list, limits.rewritten_pixel_bytes);
  if (!forecast.refusal.empty()) fail(forecast.refusal);
  // The brush commands together may do what one may: each is refused before it runs when
  // it would pass what the earlier ones left. The other commands count the pixel bytes of
  // every layer they rewrite against a limit of their own; each is measured after it ran,
  // so the batch stops within one command of that limit. The size limits hold after every
  // command, so the copy never grows past the re-open budget by more than one command, nor past
  // the record limit (or the records the batch began with) at all.
  State copy = editor.current;
  std::uint64_t brush_left = limits.brush_work;
  std::uint64_t rewritten = 0;
  for (const json& element : list) {
    const std::string& op = element.at("op").get_ref<const std::string&>();
    PixelRevisions before;
    collect_pixel_revisions(copy.document.layers(), before);
    dispatch_mutation(copy, element, op, &brush_left);
    result_limits(editor.current.document, copy.document, copy.reopen_budget);
    if (find_editor_op(op)->brush_work != nullptr) continue;
    rewritten += rewritten_pixel_bytes(copy.document.layers(), before);
    if (rewritten > limits.rewritten_pixel_bytes) fail(kBatchWorkMessage);
  }
  finish_transaction(editor, std::move(copy));
}

void set_saved_command(Editor& editor, const json& command) {
  const std::uint64_t revision = reported_revision(required_member(command, "revision"));
  if (revision != editor.current.revision) fail(kChangedWhileSaving);
  editor.saved_revision = revision;
}

void mark_dirty_command(Editor& editor, const json&) { editor.saved_revision = kNeverSaved; }

void reset_history_command(Editor& editor, const json&) {
  editor.undo.clear();
  editor.redo.clear();
}

void select_layer_command(Editor& editor, const json& command) {
  // A layer that is not there is refused as by every command that names a layer.
  const std::uint64_t id = layer_for(editor.current, command).id();
  editor.current.document.set_active_layer(id);
}

void undo_command(Editor& editor, const json&) { step_history(editor, true); }

void redo_command(Editor& editor, const json&) { step_history(editor, false); }

json parse(const char* text) {
  if (text == nullptr) fail("命令不能为空。");
  json command = json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  if (!command.is_object()) fail("命令必须为 JSON 对象。");
  return command;
}

void dispatch_command(Editor* editor, const char* command_json) {
  const json command = parse(command_json);
  const std::string op = required_text(command, "op");
  if (editor == nullptr) fail("编辑文档已关闭。");
  std::lock_guard lock(editor->mutex);
  const EditorOp* entry = find_editor_op(op);
  const OpRoute route = entry != nullptr ? entry->route : OpRoute::editing;
  if (route == OpRoute::interactive_edit) {
    entry->on_editor(*editor, command);
  } else if (editor->pending) {
    live_step(*editor, command, op);
  } else if (route == OpRoute::protocol) {
    entry->on_editor(*editor, command);
  } else {
    // Editing ops, and ops that arrive here by mistake, which the dispatcher refuses.
    transaction(*editor, command, op);
  }
}

void transaction(Editor& editor, const json& command, const std::string& op) {
  State copy = editor.current;
  dispatch_mutation(copy, command, op);
  finish_transaction(editor, std::move(copy));
}

void finish_transaction(Editor& editor, State next) {
  result_limits(editor.current.document, next.document, next.reopen_budget);
  next.document.metadata().saved_composite.reset();
  next.document.metadata().stored_image_data.reset();
  touch_tree(next.document.layers());
  next.revision = editor.next_revision;
  commit(editor, std::move(next));
}

void commit(Editor& editor, State next) {
  if (!editor.pending) {
    editor.undo.push_back(std::move(editor.current));
    editor.current = std::move(next);
    ++editor.next_revision;
    editor.redo.clear();
    trim_history_or_clear(editor);
    return;
  }

  PendingEdit& edit = *editor.pending;
  const std::optional<std::uint64_t> active = next.document.active_layer_id();
  std::shared_ptr<const Layer> pristine;
  if (active != edit.target) {
    if (edit.kind != "placement" || !active) fail("待确认编辑的目标图层已变化。");
    const Layer* placed = next.document.find_layer(*active);
    if (placed == nullptr) fail("待确认编辑的目标图层不存在。");
    pristine = std::make_shared<const Layer>(*placed);
  }
  bool changed = true;
  if (edit.kind != "placement") {
    const Layer* now = active ? next.document.find_layer(*active) : nullptr;
    const Layer* before = active ? edit.base.document.find_layer(*active) : nullptr;
    if (now == nullptr || before == nullptr) fail("待确认编辑的目标图层不存在。");
    changed = now->bounds() != before->bounds();
  }
  editor.current = std::move(next);
  ++editor.next_revision;
  edit.target = active;
  if (pristine) edit.pristine = std::move(pristine);
  edit.changed = changed;
}

void touch_tree(std::vector<Layer>& layers) {
  for (Layer& layer : layers) {
    layer.mark_render_changed();
    if (!std::as_const(layer).children().empty()) touch_tree(layer.children());
  }
}

void trim_history_or_clear(Editor& editor) {
  try {
    trim_history(editor);
  } catch (...) {
    editor.undo.clear();
    editor.redo.clear();
  }
}

}  // namespace kestro
