// Documents: saved paths and the one work path.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "model/document.h"

namespace kestro {

// Keeps a document's paths under two rules: ids are nonzero and unique, and at most one path is
// the work path. Both add_path and set_path_kind ask work_path() before they change anything, so a
// throw leaves the list as it was. Lookups scan the list in order. An id from allocate_path_id is
// not tied to a path until one is added with it.
DocumentPath& Document::add_path(DocumentPath path) {
  if (path.id() == 0) throw std::invalid_argument("Document path id 0 is reserved");
  if (find_path(path.id()) != nullptr) {
    throw std::invalid_argument("Document path ids must be unique");
  }
  if (path.kind() == DocumentPathKind::work && work_path() != nullptr) {
    throw std::invalid_argument("A document holds at most one work path");
  }
  paths_.push_back(std::move(path));
  return paths_.back();
}

DocumentPath* Document::find_path(std::uint64_t id) {
  return const_cast<DocumentPath*>(std::as_const(*this).find_path(id));
}

const DocumentPath* Document::find_path(std::uint64_t id) const {
  for (const DocumentPath& path : paths_) {
    if (path.id() == id) return &path;
  }
  return nullptr;
}

DocumentPath* Document::work_path() {
  return const_cast<DocumentPath*>(std::as_const(*this).work_path());
}

const DocumentPath* Document::work_path() const {
  for (const DocumentPath& path : paths_) {
    if (path.kind() == DocumentPathKind::work) return &path;
  }
  return nullptr;
}

bool Document::remove_path(std::uint64_t id) {
  const auto it = std::find_if(paths_.begin(), paths_.end(),
                               [id](const DocumentPath& p) { return p.id() == id; });
  if (it == paths_.end()) return false;
  paths_.erase(it);
  return true;
}

std::uint64_t Document::allocate_path_id() {
  std::uint64_t candidate = next_path_id_;
  if (candidate == 0) {
    candidate = 1;
    next_path_id_ = 1;
  }
  // add_path does not move the counter, so ids that callers brought in themselves are stepped over
  // here.
  while (find_path(candidate) != nullptr) {
    candidate = candidate + 1 == 0 ? 1 : candidate + 1;
    next_path_id_ = candidate;
  }
  // With the counter at 4 and id 4 taken, the loop stops at 5, returns it and leaves 6. After the
  // largest id this wraps to 0, which the next call turns into 1.
  next_path_id_ = candidate + 1;
  return candidate;
}

bool Document::set_path_kind(std::uint64_t id, DocumentPathKind kind) {
  DocumentPath* path = find_path(id);
  if (path == nullptr) return false;
  if (kind == DocumentPathKind::work) {
    const DocumentPath* current = work_path();
    // A path that already is the work path may be set to work again; set_kind then changes
    // nothing.
    if (current != nullptr && current != path) {
      throw std::invalid_argument("A document holds at most one work path");
    }
  }
  path->set_kind(kind);
  return true;
}

}  // namespace kestro
