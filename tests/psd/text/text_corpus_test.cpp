// Text layers of the real corpus files.
#include <gtest/gtest.h>

#include <iostream>

#include "psd/corpus_files.h"
#include "psd/document_io.h"

namespace kestro::psd::test {
namespace {

void dump(const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    if (layer.metadata().count("kestro.text")) {
      std::cout << "  LAYER " << layer.name() << "\n";
      for (const auto& [k, v] : layer.metadata()) {
        if (k == "kestro.text.html") continue;
        std::cout << "    " << k << " = " << v << "\n";
      }
    }
    dump(layer.children());
  }
}

TEST(TextCorpus, Explore) {
  for (const auto& path : corpus_files()) {
    const std::vector<std::uint8_t> bytes = load_file(path);
    try {
      const Document d = DocumentIo::read(bytes, {});
      bool any = false;
      std::function<void(const std::vector<Layer>&)> find = [&](const std::vector<Layer>& ls) {
        for (const Layer& l : ls) { if (l.metadata().count("kestro.text")) any = true; find(l.children()); }
      };
      find(d.layers());
      if (!any) continue;
      std::cout << "FILE " << path.string() << "\n";
      dump(d.layers());
    } catch (const std::exception& e) {
    }
  }
}

}  // namespace
}  // namespace kestro::psd::test
