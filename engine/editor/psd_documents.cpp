// Opening PSD and PSB bytes as a new editor, and saving an editor's document as bytes.
#include "editor/psd_documents.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "editor/dazo_editor.h"
#include "editor/editor_failure.h"
#include "editor/last_error.h"
#include "editor/size_limits.h"
#include "editor/warnings.h"
#include "model/layer_tree.h"
#include "psd/document/document_io.h"
#include "psd/document/layer_record_count.h"

namespace kestro {
namespace {

constexpr std::size_t kMinPsdBytes = 26;
constexpr std::size_t kMaxPsdBytes = 536'870'912;

std::uint32_t header_u32(const std::uint8_t* data, std::size_t offset) {
  return (std::uint32_t{data[offset]} << 24) | (std::uint32_t{data[offset + 1]} << 16) |
         (std::uint32_t{data[offset + 2]} << 8) | std::uint32_t{data[offset + 3]};
}

std::uint16_t header_u16(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
}

// The reader writes its smart-object count as "Imported N smart object layer(s); click a
// layer's smart-object badge ..."; the user sees it in Chinese.
void translate_smart_object_count(std::vector<std::string>& warnings) {
  static const std::string kHead = "Imported ";
  for (std::string& text : warnings) {
    if (text.compare(0, kHead.size(), kHead) != 0 ||
        text.find("; click a layer's smart-object badge") == std::string::npos) {
      continue;
    }
    const std::size_t end = text.find(' ', kHead.size());
    const std::string count = text.substr(kHead.size(), end == std::string::npos
                                                            ? std::string::npos
                                                            : end - kHead.size());
    text = "已读取 " + count + " 个智能对象图层，可用操作以属性面板为准。";
  }
}

}  // namespace

std::unique_ptr<Editor> open_psd_editor(const std::uint8_t* data, std::size_t size, std::uint64_t budget) {
  if (data == nullptr || size < kMinPsdBytes || size > kMaxPsdBytes) {
    fail("PSD 文件为空、损坏或超过 512 MB 限制。");
  }
  const std::span<const std::uint8_t> bytes(data, size);
  // A file of another kind that happens to start with the signature has no PSD (1) or PSB
  // (2) version after it; its other fields mean nothing.
  const std::uint16_t version = header_u16(data, 4);
  if (!psd::DocumentIo::can_read(bytes) || (version != 1 && version != 2)) {
    fail("文件不是可读取的 PSD/PSB。");
  }
  // The header's sizes are checked before any reader runs; they hold for PSB files too.
  const std::uint32_t height = header_u32(data, 14);
  const std::uint32_t width = header_u32(data, 18);
  const std::uint16_t depth = header_u16(data, 22);
  const std::uint16_t color_mode = header_u16(data, 24);
  if (height > static_cast<std::uint32_t>(kMaxSide) || width > static_cast<std::uint32_t>(kMaxSide)) {
    fail("PSD 尺寸超出当前限制。");
  }
  if (height == 0 || width == 0) fail("PSD 文件的画布宽度或高度为 0，文件已损坏。");
  // Both sides are at most kMaxSide here; the canvas limit checks the rest.
  dimensions(static_cast<int>(width), static_cast<int>(height));

  auto editor = std::make_unique<Editor>();
  State& state = editor->current;
  state.reopen_budget = budget;
  if (depth != 8) {
    warn(state, "此 PSD 为 " + std::to_string(depth) +
                    " 位，将转换为 8 位进行编辑和保存；原文件不会被自动覆盖。");
  }
  if (color_mode != 3) {
    warn(state, "此 PSD 不是 RGB 模式，将转换为 RGB 进行编辑和保存；原色彩模式不能完整保留。");
  }
  psd::ReadOptions options;
  options.warnings = &state.warnings;
  options.memory_budget = budget;
  // Written back unchanged until the first edit, so an unedited document keeps the
  // composite Photoshop stored (features the engine does not draw included).
  options.keep_image_data = true;
  state.document = psd::DocumentIo::read(bytes, options);
  translate_smart_object_count(state.warnings);
  if (!state.document.color_state().icc_profile.empty()) {
    warn(state, "文档保留嵌入的 ICC 配置；当前画布预览尚未提供完整显示器软打样，专业色彩请在外部应用核对。");
  }
  imported_warnings(state);
  document_budget(state.document, 0, state.reopen_budget);
  // A file of more layer records than a save writes opens, so that the user can delete or
  // merge layers until it can be saved; the warning says so.
  const std::size_t records = psd::layered_record_count(state.document, psd::kLayerRecordLimit);
  if (records > psd::kLayerRecordLimit) {
    warn(state, opened_record_limit_text(psd::layered_record_count(state.document)));
  }
  if (!state.document.active_layer_id()) {
    if (const std::optional<std::uint64_t> id = default_non_group_layer_id(state.document.layers())) {
      state.document.set_active_layer(*id);
    }
  }
  return editor;
}

psd::ByteBuffer write_psd_bytes(const Editor& editor, bool psb) {
  // An open interactive edit is not part of the document yet: its base state is saved.
  const Document& source = editor.pending ? editor.pending->base.document : editor.current.document;
  const std::uint64_t budget = editor.current.reopen_budget;
  document_budget(source, 0, budget);
  // Refused here with the text that says what helps, before the writer's own refusal.
  savable_layer_records(source);
  psd::WriteOptions options;
  options.psb = psb;
  options.memory_budget = budget;
  psd::ByteBuffer bytes = psd::DocumentIo::write_layered_rgb8_buffer(source, options);
  if (bytes.size() > kMaxPsdBytes) {
    fail("PSD/PSB 文件超过 512 MB 可重新打开限制，请减少图层或嵌入内容后重试。");
  }
  return bytes;
}

}  // namespace kestro

DazoEditor* dazo_editor_open_psd(const uint8_t* data, size_t size) {
  return kestro::guarded_call<DazoEditor*>(nullptr, [&] {
    return reinterpret_cast<DazoEditor*>(kestro::open_psd_editor(data, size).release());
  });
}

uint8_t* dazo_editor_write_psd(DazoEditor* handle, int psb, size_t* out_len) {
  if (out_len == nullptr) {
    return kestro::guarded_call<uint8_t*>(nullptr, []() -> uint8_t* {
      kestro::fail("输出尺寸指针不能为空。");
    });
  }
  *out_len = 0;
  return kestro::guarded_call<uint8_t*>(nullptr, [&] {
    if (handle == nullptr) kestro::fail("编辑文档已关闭。");
    kestro::Editor& editor = *reinterpret_cast<kestro::Editor*>(handle);
    std::lock_guard lock(editor.mutex);
    kestro::psd::ByteBuffer bytes = kestro::write_psd_bytes(editor, psb != 0);
    // The bytes come from the C allocator: the host's dazo_editor_free releases them.
    const std::size_t size = bytes.size();
    std::uint8_t* out = bytes.release();
    *out_len = size;
    return out;
  });
}
