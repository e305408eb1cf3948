// Tests of document path records: dirty flag and change count.
#include "model/document_path.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestro {
namespace {

// Imitates a path just read from a document. The clipping flag raises the count to 1 and marks the
// path dirty; reset_dirty then clears the flag but leaves the count.
DocumentPath read_path() {
  DocumentPath path(1, "Path 1", DocumentPathKind::saved, VectorPath{});
  path.set_resource_source(2000, std::make_shared<const std::vector<std::uint8_t>>(26, 0));
  path.set_clipping_path(true);
  path.reset_dirty();
  return path;
}

TEST(DocumentPath, ChangesMarkDirtyAndCount) {
  struct Case {
    const char* name;
    void (*change)(DocumentPath&);
    bool dirty;
    std::uint64_t revision;
  };
  // Dirty and the count are separate. The name and clipping setters ignore equal values, but
  // set_path counts even for an equal path. mark_changed counts without making the path dirty,
  // mark_dirty does both, and a new resource source does neither.
  const Case cases[] = {
      {"same name", [](DocumentPath& p) { p.set_name("Path 1"); }, false, 1},
      {"new name", [](DocumentPath& p) { p.set_name("Other"); }, true, 2},
      {"same clipping", [](DocumentPath& p) { p.set_clipping_path(true); }, false, 1},
      {"equal path", [](DocumentPath& p) { p.set_path(VectorPath{}); }, true, 2},
      {"mark_changed", [](DocumentPath& p) { p.mark_changed(); }, false, 2},
      {"mark_dirty", [](DocumentPath& p) { p.mark_dirty(); }, true, 2},
      {"resource source", [](DocumentPath& p) { p.set_resource_source(2001, nullptr); }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentPath path = read_path();  // clean, one change counted by set_clipping_path
    ASSERT_FALSE(path.dirty());
    c.change(path);
    EXPECT_EQ(path.dirty(), c.dirty);
    EXPECT_EQ(path.content_revision(), c.revision);
  }
}

}  // namespace
}  // namespace kestro
