// Image resources another program stored under the ids of the engine's own (4210 palette,
// 4211 compound vectors, 4212 long shadows, 4213 blend space) survive every save as they
// were, in 8-bit and 32-bit files, PSD and PSB, saved unedited or after an edit and saved
// again once reopened; the engine's own record of a 32-bit document's linear-light blending
// still makes its file reopen as the document shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_editor.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 |
         b.at(at + 3);
}

void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(v >> (24 - 8 * i));
}

// A resource block as a file holds it: signature, id, Pascal name padded to even, size,
// payload padded to even.
Bytes block(std::string_view signature, std::uint16_t id, std::string_view name, std::string_view payload) {
  Bytes out(signature.begin(), signature.end());
  out.push_back(std::uint8_t(id >> 8));
  out.push_back(std::uint8_t(id));
  out.push_back(std::uint8_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  if (out.size() % 2 != 0) out.push_back(0);
  out.resize(out.size() + 4);
  put_be32(out, out.size() - 4, std::uint32_t(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) out.push_back(0);
  return out;
}

// Where the image-resources section of a PSD or PSB file starts (after its length) and how
// long it is.
std::pair<std::size_t, std::size_t> resource_section(const Bytes& file) {
  const std::size_t mode_data = be32(file, 26);
  const std::size_t at = 26 + 4 + mode_data;
  return {at + 4, be32(file, at)};
}

// The file with blocks put before and after the resources it holds.
Bytes with_blocks(Bytes file, const Bytes& front, const Bytes& back) {
  const auto [start, length] = resource_section(file);
  file.insert(file.begin() + std::ptrdiff_t(start + length), back.begin(), back.end());
  file.insert(file.begin() + std::ptrdiff_t(start), front.begin(), front.end());
  put_be32(file, start - 4, std::uint32_t(length + front.size() + back.size()));
  return file;
}

// The section's blocks, each as its bytes and its id, read by this test on its own.
struct Block {
  std::uint16_t id = 0;
  Bytes bytes;
};

std::vector<Block> blocks_of(const Bytes& file) {
  const auto [start, length] = resource_section(file);
  std::vector<Block> out;
  std::size_t at = start;
  while (at < start + length) {
    const std::size_t name = file.at(at + 6);
    const std::size_t size_at = at + 6 + ((1 + name + 1) & ~std::size_t{1});
    const std::size_t size = be32(file, size_at);
    const std::size_t end = size_at + 4 + size + size % 2;
    out.push_back({std::uint16_t(file.at(at + 4) << 8 | file.at(at + 5)), Bytes(file.begin() + std::ptrdiff_t(at),
                                                                                 file.begin() + std::ptrdiff_t(end))});
    at = end;
  }
  EXPECT_EQ(at, start + length);
  return out;
}

// Other programs' resources under each of the engine's ids: a plug-in's with a name, an odd
// size and the "8B64" signature before the file's own resources; after them one that starts
// like the engine's but in a later version, and one cut short after the version.
struct Foreign {
  Bytes front;
  Bytes back;
  std::vector<Bytes> blocks;  // in file order
};

Foreign foreign_resources() {
  Foreign out;
  const std::pair<std::uint16_t, std::string_view> kinds[] = {
      {4210, "KstP"}, {4211, "KstV"}, {4212, "KstS"}, {4213, "KstB"}};
  std::vector<Bytes> backs;
  for (const auto& [id, magic] : kinds) {
    const Bytes plug_in = block("8B64", id, "plug-in data", "Othr\x01\x02\x03" + std::to_string(id));
    out.front.insert(out.front.end(), plug_in.begin(), plug_in.end());
    out.blocks.push_back(plug_in);
    for (const Bytes& b : {block("8BIM", id, "", std::string(magic) + std::string("\0\2\0\0\0\1", 6)),
                           block("8BIM", id, "", std::string(magic) + std::string("\0\1", 2))}) {
      out.back.insert(out.back.end(), b.begin(), b.end());
      backs.push_back(b);
    }
  }
  out.blocks.insert(out.blocks.end(), backs.begin(), backs.end());
  return out;
}

// Empty when the file holds every foreign block once, byte for byte and in their order, and
// besides them under the engine's ids `own` blocks of the engine's own 4213 and no other.
std::string check_blocks(const Bytes& file, const Foreign& foreign, std::size_t own) {
  std::vector<Bytes> found;
  std::size_t engine = 0;
  for (const Block& b : blocks_of(file)) {
    if (b.id < 4210 || b.id > 4213) continue;
    if (std::find(foreign.blocks.begin(), foreign.blocks.end(), b.bytes) != foreign.blocks.end()) {
      found.push_back(b.bytes);
    } else if (b.id == 4213 && b.bytes == block("8BIM", 4213, "", std::string("KstB\0\1\0\1", 8))) {
      ++engine;
    } else {
      return "an unknown block of id " + std::to_string(b.id);
    }
  }
  if (found != foreign.blocks) return "the foreign blocks are not all there once in their order";
  if (engine != own) return std::to_string(engine) + " blocks of the engine's own 4213";
  return "";
}

TEST(ForeignPrivateResources, KeptByEverySaveAndTheEnginesOwnStillRead) {
  struct File {
    const char* path;
    bool deep;  // a 32-bit file, which the engine records as blending in linear light
  };
  const File files[] = {
      {"psd-tools/clipping-mask.psd", false}, {"psd-tools/group.psb", false}, {"psd-tools/vector-mask.psd", true},
      {"psd-tools/gradient-fill.psd", true},  {"psd-tools/32bit5x5.psb", true},
  };
  const Foreign foreign = foreign_resources();
  for (const File& file : files) {
    const Bytes source = with_blocks(corpus_bytes(file.path), foreign.front, foreign.back);
    ASSERT_EQ(check_blocks(source, foreign, 0), "");
    for (const bool edited : {false, true}) {
      for (const bool psb : {false, true}) {
        SCOPED_TRACE(std::string(file.path) + (edited ? ", turned" : ", unedited") + (psb ? ", PSB" : ", PSD"));
        HostEditor document(source);
        ASSERT_TRUE(document.is_open()) << document.open_error();
        if (edited) {
          ASSERT_EQ(document.send(R"({"op":"rotate","degrees":180})"), "");
        }
        const Bytes saved = document.write_psd(psb);
        ASSERT_FALSE(saved.empty()) << dazo_editor_last_error();
        EXPECT_EQ(check_blocks(saved, foreign, file.deep ? 1 : 0), "");

        // Opened again, it shows what the document showed; saved again, edited or not, it keeps
        // the same resources, and that file, whose own 4213 now comes after another program's,
        // shows what the reopened document showed.
        HostEditor reopened(saved);
        ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
        EXPECT_EQ(render_difference(reopened.render(), document.render()), RenderDifference{});
        if (edited) {
          ASSERT_EQ(reopened.send(R"({"op":"rotate","degrees":90})"), "");
        }
        const Bytes again = reopened.write_psd(psb);
        EXPECT_EQ(check_blocks(again, foreign, file.deep ? 1 : 0), "");
        HostEditor third(again);
        ASSERT_TRUE(third.is_open()) << third.open_error();
        EXPECT_EQ(render_difference(third.render(), reopened.render()), RenderDifference{});
      }
    }
  }
}

}  // namespace
}  // namespace kestro::test
