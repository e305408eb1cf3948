// The two id generators: one 64-bit Mersenne Twister each, behind its own mutex.
#include "model/random_uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>

namespace kestro {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kUuidLength = 36;

// A single 32-bit seed would allow only 2^32 id sequences, so ids made in different runs
// would collide at scale; the engine's whole state is seeded from several random words.
std::mt19937_64 seeded_engine() {
  std::random_device device;
  std::array<std::uint32_t, 8> words{};
  for (std::uint32_t& word : words) word = device();
  std::seed_seq seed(words.begin(), words.end());
  return std::mt19937_64(seed);
}

struct IdGenerator {
  std::mutex mutex;
  std::mt19937_64 engine = seeded_engine();

  // 32 digits from the low 4 bits of consecutive outputs, in groups 8-4-4-4-12.
  std::string draw_digits() {
    std::string id;
    id.reserve(kUuidLength);
    for (std::size_t i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) id.push_back('-');
      id.push_back(kHexDigits[engine() & 0xF]);
    }
    return id;
  }
};

IdGenerator& smart_object_generator() {
  static IdGenerator generator;
  return generator;
}

IdGenerator& pattern_generator() {
  static IdGenerator generator;
  return generator;
}

}  // namespace

std::string generate_smart_object_uuid() {
  IdGenerator& generator = smart_object_generator();
  const std::lock_guard<std::mutex> lock(generator.mutex);
  std::string id = generator.draw_digits();
  id[19] = "89ab"[generator.engine() & 0x3];
  return id;
}

std::string generate_pattern_uuid() {
  IdGenerator& generator = pattern_generator();
  const std::lock_guard<std::mutex> lock(generator.mutex);
  return generator.draw_digits();
}

}  // namespace kestro
