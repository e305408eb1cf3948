// Previews of commands on a private copy of the editor's state.
#include "editor/command_preview.h"

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "editor/command_protocol.h"
#include "editor/command_readers.h"
#include "editor/display_rendering.h"
#include "editor/editor_failure.h"
#include "editor/editor_ops.h"
#include "editor/mutation_dispatcher.h"
#include "editor/pending_edits.h"
#include "editor/size_limits.h"
#include "psd/document/layer_record_count.h"

namespace kestro {

// Commands run here through the dispatcher or the pending-edit code, but on a State that lives
// only for the call. The op table is consulted first, and an op without a row there counts as not
// previewable. The changed copy must then pass the size limits before it is rendered.
bool preview_allows(std::string_view op) {
  const EditorOp* entry = find_editor_op(op);
  return entry != nullptr && entry->previewable;
}

std::uint8_t* preview_command(Editor* editor, const char* command_json, int max_side,
                              int* out_width, int* out_height, std::size_t* out_len) {
  const json command = parse(command_json);
  const std::string op = required_text(command, "op");
  if (!preview_allows(op)) fail("此命令不支持临时预览：" + op);
  if (editor == nullptr) fail("编辑文档已关闭。");

  State copy;
  std::optional<PendingEdit> pending;
  {
    // State and pending edit are copied under one lock, so the edit applied below belongs to the
    // document it is applied to.
    const std::lock_guard lock(editor->mutex);
    copy = editor->current;
    pending = editor->pending;
  }
  // The records the state had, for the record limit (a preview does not keep the state).
  const std::size_t start_records = psd::layered_record_count(copy.document);
  if (pending) {
    const json normalised = pending_transform_command(copy, *pending, command, op);
    // A command that leaves the pending bounds as they are skips the transform, and the copy is
    // rendered as it was taken.
    if (pending_bounds_changed(copy, normalised))
      apply_pending_transform(copy, *pending, normalised);
  } else {
    dispatch_mutation(copy, command, op);
  }
  Document& document = copy.document;
  // These checks come before the render, which allocates its output from the canvas size.
  dimensions(document.width(), document.height());
  document_budget(document, 0, copy.reopen_budget);
  layer_record_limit(start_records, document);
  document.metadata().saved_composite.reset();
  touch_tree(document.layers());
  return render_document(document, max_side, out_width, out_height, out_len);
}

}  // namespace kestro
