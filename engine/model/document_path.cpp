// Document paths: change tracking.
#include "model/document_path.h"

#include <utility>

namespace kestro {

// Holds a path and tracks its edits through two separate signals, a dirty flag and a change count.
// Edits go through changed(), which moves both, while mark_changed() and reset_dirty() each touch
// just one. A new path starts clean at revision 0, and recording its resource source afterwards
// does not make it look edited.
DocumentPath::DocumentPath(std::uint64_t id, std::string name, DocumentPathKind kind,
                           VectorPath path)
    : id_(id), name_(std::move(name)), kind_(kind), path_(std::move(path)) {}

void DocumentPath::changed() {
  dirty_ = true;
  ++content_revision_;
}

void DocumentPath::set_name(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  changed();
}

void DocumentPath::set_kind(DocumentPathKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  resource_id_.reset();
  raw_payload_.reset();
  changed();
}

void DocumentPath::set_clipping_path(bool clipping) {
  if (clipping == is_clipping_path_) return;
  is_clipping_path_ = clipping;
  changed();
}

void DocumentPath::set_path(VectorPath path) {
  path_ = std::move(path);
  changed();
}

void DocumentPath::set_resource_source(std::uint16_t resource_id,
                                       std::shared_ptr<const std::vector<std::uint8_t>> payload) {
  resource_id_ = resource_id;
  // Shares the const bytes instead of copying them; later edits to the path leave them as they
  // were read.
  raw_payload_ = std::move(payload);
}

void DocumentPath::mark_dirty() { changed(); }

void DocumentPath::mark_changed() { ++content_revision_; }

void DocumentPath::reset_dirty() { dirty_ = false; }

}  // namespace kestro
