// Document path resources: the work path, saved paths and clipping-path name read from the
// image resources and written back, unchanged paths byte for byte under their ids.
#include "psd/vector_blocks/document_path_resources.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/psd_strings.h"
#include "psd/vector_blocks/path_records.h"

namespace kestro::psd {

namespace {

constexpr std::uint16_t kWorkPathId = 1025;
constexpr std::uint16_t kFirstSavedId = 2000;
constexpr std::uint16_t kLastSavedId = 2997;
constexpr std::uint16_t kClippingPathId = 2999;

bool is_saved_path_id(std::uint32_t id) { return id >= kFirstSavedId && id <= kLastSavedId; }
bool is_path_resource_id(std::uint32_t id) { return id == kWorkPathId || is_saved_path_id(id); }

struct PendingPath {
  std::uint16_t id = 0;
  std::string name;
  std::vector<std::uint8_t> data;
};

bool reads_as_records(std::span<const std::uint8_t> data, int width, int height) {
  return data.size() >= kPathRecordSize && read_path_records(data, 0, width, height).has_value();
}

// Resource blocks: "8BIM", u16 id, Pascal name padded to even, u32 size, data, a pad byte
// when the size is odd. Anything else, or a size past the end, ends the walk; what was
// found before stays.
void collect_path_resources(std::span<const std::uint8_t> section, std::vector<PendingPath>& paths,
                            std::optional<std::string>& clipping_name) {
  BigEndianReader in(section);
  try {
    while (in.remaining() >= 12) {
      if (key_string(read_signature(in)) != "8BIM") return;
      const std::uint16_t id = in.read_u16();
      std::string name = read_pascal_string(in, 2);
      const std::uint32_t size = in.read_u32();
      if (size > in.remaining()) return;
      const std::span<const std::uint8_t> data = in.read_span(size);
      if (size % 2 != 0 && in.remaining() > 0) in.skip(1);
      if (is_path_resource_id(id)) {
        paths.push_back(PendingPath{id, std::move(name), {data.begin(), data.end()}});
      } else if (id == kClippingPathId && !data.empty()) {
        const std::size_t length = std::min<std::size_t>(data[0], data.size() - 1);
        clipping_name.emplace(reinterpret_cast<const char*>(data.data() + 1), length);
      }
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A header cut short by the end of the section ends the walk like a bad signature:
    // path resources are optional content and never fail an open.
  }
}

// 2999: length byte n (the name cut to 255 bytes), the name, a zero byte when 1 + n is odd,
// then 00 00 00 00 01.
std::vector<std::uint8_t> clipping_path_payload(const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), 255);
  const std::size_t padding = (1 + n) % 2;
  std::vector<std::uint8_t> payload(1 + n + padding + 5, 0);
  payload[0] = static_cast<std::uint8_t>(n);
  std::copy_n(name.begin(), n, payload.begin() + 1);
  payload.back() = 1;
  return payload;
}

bool id_carried(std::uint16_t id, const std::vector<ImageResource>& resources, const Document& document) {
  return std::any_of(resources.begin(), resources.end(),
                     [id](const ImageResource& r) { return r.id == id; }) ||
         std::any_of(document.paths().begin(), document.paths().end(),
                     [id](const DocumentPath& p) { return p.resource_id() == id; });
}

// The ids the saved paths are written under, in document order (nothing for a path that
// finds none).
std::vector<std::optional<std::uint16_t>> saved_path_ids(const std::vector<ImageResource>& resources,
                                                         const Document& document) {
  std::vector<const DocumentPath*> saved;
  std::set<std::uint16_t> collected;
  for (const DocumentPath& path : document.paths()) {
    if (path.kind() != DocumentPathKind::saved) continue;
    saved.push_back(&path);
    if (path.resource_id() && is_saved_path_id(*path.resource_id())) collected.insert(*path.resource_id());
  }
  // Two saved paths never share an id in a file; should they in memory, the second is
  // numbered like a new path.
  const bool any = !collected.empty();
  const std::uint16_t start =
      any ? static_cast<std::uint16_t>(std::min<int>(*collected.rbegin() + 1, kLastSavedId)) : kFirstSavedId;
  const auto try_range = [&](std::uint16_t from, std::uint16_t to) {
    for (std::uint32_t id = from; id <= to && collected.size() < saved.size(); ++id) {
      const auto candidate = static_cast<std::uint16_t>(id);
      if (!collected.count(candidate) && !id_carried(candidate, resources, document)) {
        collected.insert(candidate);
      }
    }
  };
  try_range(start, kLastSavedId);
  if (start > kFirstSavedId) try_range(kFirstSavedId, static_cast<std::uint16_t>(start - 1));

  std::vector<std::optional<std::uint16_t>> ids;
  if (collected.size() == saved.size()) {
    for (const std::uint16_t id : collected) ids.emplace_back(id);
    return ids;
  }
  // The range ran out: a path keeps an id of the range, others take the lowest free one.
  std::set<std::uint16_t> taken;
  for (const DocumentPath* path : saved) {
    std::optional<std::uint16_t> id;
    if (path->resource_id() && is_saved_path_id(*path->resource_id()) &&
        !taken.count(*path->resource_id())) {
      id = *path->resource_id();
    } else {
      for (std::uint32_t candidate = kFirstSavedId; candidate <= kLastSavedId; ++candidate) {
        const auto c = static_cast<std::uint16_t>(candidate);
        if (!taken.count(c) && !id_carried(c, resources, document)) {
          id = c;
          break;
        }
      }
    }
    if (id) taken.insert(*id);
    ids.push_back(id);
  }
  return ids;
}

}  // namespace

void parse_document_path_resources(Document& document, std::span<const std::uint8_t> section) {
  std::vector<PendingPath> pending;
  std::optional<std::string> clipping_name;
  collect_path_resources(section, pending, clipping_name);
  for (PendingPath& resource : pending) {
    std::optional<VectorPath> records;
    if (resource.data.size() >= kPathRecordSize) {
      records = read_path_records(resource.data, 0, document.width(), document.height());
    }
    if (!records) continue;
    const bool work = resource.id == kWorkPathId;
    DocumentPath path(document.allocate_path_id(), work ? "Work Path" : resource.name,
                      work ? DocumentPathKind::work : DocumentPathKind::saved, std::move(*records));
    path.set_resource_source(resource.id, std::make_shared<const std::vector<std::uint8_t>>(
                                              std::move(resource.data)));
    if (!work && clipping_name && !clipping_name->empty() && *clipping_name == resource.name) {
      path.set_clipping_path(true);
    }
    path.reset_dirty();
    try {
      document.add_path(std::move(path));
    } catch (const std::invalid_argument&) {
      // A second work path: the first stays, and malformed content never fails an open.
    }
  }
}

void upsert_document_path_resources(std::vector<ImageResource>& resources, const Document& document) {
  const int width = document.width();
  const int height = document.height();
  std::erase_if(resources, [&](const ImageResource& resource) {
    if (!is_path_resource_id(resource.id)) return false;
    const bool named = std::any_of(document.paths().begin(), document.paths().end(),
                                   [&](const DocumentPath& p) { return p.resource_id() == resource.id; });
    return !named && reads_as_records(resource.data, width, height);
  });

  const std::vector<std::optional<std::uint16_t>> saved_ids = saved_path_ids(resources, document);
  std::size_t k = 0;
  for (const DocumentPath& path : document.paths()) {
    std::optional<std::uint16_t> id;
    if (path.kind() == DocumentPathKind::work) {
      id = kWorkPathId;
    } else {
      id = saved_ids[k++];
    }
    if (!id) continue;
    const bool fresh = path.dirty() || !path.raw_payload();
    if (fresh || path.resource_id() != id) {
      upsert_image_resource(resources, *id,
                            fresh ? document_path_resource_payload(path, width, height)
                                  : *path.raw_payload());
    }
    if (path.kind() == DocumentPathKind::saved) {
      for (ImageResource& resource : resources) {
        if (resource.id == *id) resource.name = path.name();
      }
    }
  }

  // Path resources in ascending id order, in the places path resources held.
  std::vector<std::size_t> places;
  std::vector<ImageResource> path_resources;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    if (is_path_resource_id(resources[i].id)) {
      places.push_back(i);
      path_resources.push_back(std::move(resources[i]));
    }
  }
  std::stable_sort(path_resources.begin(), path_resources.end(),
                   [](const ImageResource& a, const ImageResource& b) { return a.id < b.id; });
  for (std::size_t i = 0; i < places.size(); ++i) resources[places[i]] = std::move(path_resources[i]);

  const auto clipping = std::find_if(document.paths().begin(), document.paths().end(), [](const DocumentPath& p) {
    return p.kind() == DocumentPathKind::saved && p.is_clipping_path();
  });
  if (clipping != document.paths().end()) {
    upsert_image_resource(resources, kClippingPathId, clipping_path_payload(clipping->name()));
  } else {
    remove_image_resource(resources, kClippingPathId);
  }
}

std::vector<std::uint8_t> document_path_resource_payload(const DocumentPath& path, int width,
                                                         int height) {
  std::vector<std::uint8_t> payload;
  append_path_records(payload, path.path(), width, height);
  return payload;
}

}  // namespace kestro::psd
