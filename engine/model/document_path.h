// DocumentPath: a saved path or the work path of a document, with its PSD resource
// identity, dirty flag and change count.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {

enum class DocumentPathKind : std::uint8_t { saved = 0, work = 1 };

class Document;

// `dirty` tells the writer whether the raw resource bytes may be written back; the content
// revision counts changes from 0 and is the path's own.
class DocumentPath {
 public:
  DocumentPath(std::uint64_t id, std::string name, DocumentPathKind kind, VectorPath path);

  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  DocumentPathKind kind() const { return kind_; }
  const VectorPath& path() const { return path_; }
  bool is_clipping_path() const { return is_clipping_path_; }
  const std::optional<std::uint16_t>& resource_id() const { return resource_id_; }
  const std::shared_ptr<const std::vector<std::uint8_t>>& raw_payload() const {
    return raw_payload_;
  }
  bool dirty() const { return dirty_; }
  std::uint64_t content_revision() const { return content_revision_; }

  // The two setters below do nothing when the value is unchanged; otherwise they mark
  // the path dirty and count a change.
  void set_name(std::string name);
  void set_clipping_path(bool clipping);
  // Always marks dirty and counts.
  void set_path(VectorPath path);
  // Records where the path was read from; dirty flag and revision untouched.
  void set_resource_source(std::uint16_t resource_id,
                           std::shared_ptr<const std::vector<std::uint8_t>> payload);
  void mark_dirty();    // dirty, +1
  void mark_changed();  // +1 only
  void reset_dirty();   // clean, revision untouched

 private:
  // A document holds at most one work path, so the kind changes only through
  // Document::set_path_kind, which checks that. Also drops the resource id and raw payload,
  // which belonged to a resource of the other kind; does nothing when the kind is unchanged.
  void set_kind(DocumentPathKind kind);
  void changed();

  friend class Document;

  std::uint64_t id_;
  std::string name_;
  DocumentPathKind kind_;
  VectorPath path_;
  bool is_clipping_path_ = false;
  std::optional<std::uint16_t> resource_id_;
  std::shared_ptr<const std::vector<std::uint8_t>> raw_payload_;
  bool dirty_ = false;
  std::uint64_t content_revision_ = 0;
};

}  // namespace kestro
