// Healing against models written from the definitions: the multigrid membrane in 16.16
// fixed point (pyramid, prolongation, over-relaxed Gauss-Seidel sweeps, rounding) and the
// spot-heal choice of a reflection or translation with its conflict scores.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/heal_membrane.h"
#include "tools/spot_heal_source_map.h"

namespace kestro {
namespace {

// Checks the membrane solver and the spot-heal source choice by working out each answer a second
// time with plain code and comparing the two. For the membrane, heal_model_solve builds a stack of
// HealModelLevel grids from fine to coarse, then relaxes them from coarse to fine, each finer
// level starting from the result of the coarser one. Its results must agree exactly, so
// truncation, rounding and sweep order are part of what is tested. For the spot heal,
// spot_model_choose tries two mappings along each of four directions and picks among those without
// conflicts.
struct HealModelLevel {
  int w = 0, h = 0;
  std::vector<char> unknown;
  std::vector<std::int64_t> v;  // three per pixel, value x 65536
};

// Works on its own copy of values and rewrites only the masked pixels in it, so known pixels come
// back as they went in. A masked pixel needs at least one neighbour inside the grid, because its
// update divides by the neighbour count.
std::vector<std::int16_t> heal_model_solve(const std::vector<std::uint8_t>& mask, int w, int h,
                                           std::vector<std::int16_t> values) {
  std::vector<HealModelLevel> levels(1);
  levels[0].w = w, levels[0].h = h;
  for (int i = 0; i < w * h; ++i) {
    levels[0].unknown.push_back(mask[std::size_t(i)] != 0);
    for (int c = 0; c < 3; ++c) {
      // Unknown pixels start at 0 whatever the input holds there, so the result depends on the
      // known pixels alone.
      levels[0].v.push_back(mask[std::size_t(i)] ? 0 : std::int64_t(values[std::size_t(i) * 3 + c]) * 65536);
    }
  }
  // Halving stops once a level has at most 64 pixels or a side below 3. For example 23 x 17 (391)
  // goes to 12 x 9 (108) and then 6 x 5 (30), three levels, while 8 x 8 is exactly 64 and stays on
  // one.
  while (levels.back().h >= 3 && levels.back().w >= 3 && levels.back().w * levels.back().h > 64) {
    const HealModelLevel& fine = levels.back();
    HealModelLevel coarse;
    coarse.w = (fine.w + 1) / 2, coarse.h = (fine.h + 1) / 2;
    for (int cy = 0; cy < coarse.h; ++cy) {
      for (int cx = 0; cx < coarse.w; ++cx) {
        std::int64_t known_sum[3] = {0, 0, 0}, all_sum[3] = {0, 0, 0};
        int known = 0, all = 0;
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) {
            const int fx = 2 * cx + i, fy = 2 * cy + j;
            // With an odd width or height the last column or row of coarse cells covers fewer than
            // four fine pixels, so both counts are taken from the pixels that exist.
            if (fx >= fine.w || fy >= fine.h) continue;
            const std::size_t f = std::size_t(fy) * fine.w + fx;
            ++all;
            if (!fine.unknown[f]) ++known;
            for (int c = 0; c < 3; ++c) {
              all_sum[c] += fine.v[f * 3 + c];
              if (!fine.unknown[f]) known_sum[c] += fine.v[f * 3 + c];
            }
          }
        }
        // One known pixel is enough to make a coarse cell known, and then only known pixels enter
        // its mean, so the zeros of the unknown ones cannot pull it down. The division truncates
        // toward zero.
        coarse.unknown.push_back(known == 0);
        for (int c = 0; c < 3; ++c) coarse.v.push_back(known ? known_sum[c] / known : all_sum[c] / all);
      }
    }
    // This has to come last in the loop body: fine refers to an element of levels, and push_back
    // may move the elements.
    levels.push_back(coarse);
  }
  for (int l = int(levels.size()) - 1; l >= 0; --l) {
    HealModelLevel& level = levels[std::size_t(l)];
    if (l + 1 < int(levels.size())) {
      const HealModelLevel& coarse = levels[std::size_t(l) + 1];
      for (int y = 0; y < level.h; ++y) {
        for (int x = 0; x < level.w; ++x) {
          const std::size_t i = std::size_t(y) * level.w + x;
          // Only unknown pixels take the coarse value; known ones keep their exact value, as the
          // coarse cell holds just a mean of them.
          if (!level.unknown[i]) continue;
          const std::size_t k = std::size_t(std::min(y / 2, coarse.h - 1)) * coarse.w + std::min(x / 2, coarse.w - 1);
          for (int c = 0; c < 3; ++c) level.v[i * 3 + c] = coarse.v[k * 3 + c];
        }
      }
    }
    // The coarsest level has no better start than zeros in its unknown cells, so it gets 400
    // sweeps; finer levels start from the coarser solution and get 32. A grid with a single level
    // counts as the coarsest.
    const int sweeps = l + 1 == int(levels.size()) ? 400 : 32;
    for (int s = 0; s < sweeps; ++s) {
      for (int y = 0; y < level.h; ++y) {
        for (int x = 0; x < level.w; ++x) {
          const std::size_t i = std::size_t(y) * level.w + x;
          if (!level.unknown[i]) continue;
          for (int c = 0; c < 3; ++c) {
            std::int64_t sum = 0;
            int n = 0;
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& p : nb) {
              if (p[0] < 0 || p[1] < 0 || p[0] >= level.w || p[1] >= level.h) continue;
              // Values are read from the array being updated, so in row-major order the left and
              // upper neighbours already carry this sweep's result and the other two the last
              // one's. A different visiting order would give different low bits.
              sum += level.v[(std::size_t(p[1]) * level.w + p[0]) * 3 + c];
              ++n;
            }
            const std::int64_t a = sum / n;
            std::int64_t& v = level.v[i * 3 + c];
            // The factor 111411 / 65536 is about 1.7, so each step goes past the mean. floor
            // rounds toward minus infinity, unlike the truncating division above: a difference of
            // 1 moves v by 1, a difference of -1 moves it by -2.
            v += std::int64_t(std::floor(double(a - v) * 111411.0 / 65536.0));
          }
        }
      }
    }
  }
  for (int i = 0; i < w * h; ++i) {
    if (!mask[std::size_t(i)]) continue;
    for (int c = 0; c < 3; ++c) {
      const std::int64_t v = levels[0].v[std::size_t(i) * 3 + c];
      // Rounds to nearest with halves away from zero: 1.5 is 98304, and adding 32768 then shifting
      // gives 2; -1.5 is -98304, and adding 32767 then shifting gives -2.
      values[std::size_t(i) * 3 + c] = std::int16_t(v >= 0 ? (v + 32768) >> 16 : (v + 32767) >> 16);
    }
  }
  return values;
}

TEST(HealValues, MembraneMatchesTheFixedPointModel) {
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {{"3 x 1", 3, 1}, {"8 x 8, one level", 8, 8}, {"9 x 8, two levels", 9, 8},
                        {"23 x 17, three levels", 23, 17}, {"40 x 6", 40, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> mask(std::size_t(c.w) * c.h);
    std::vector<std::int16_t> values(mask.size() * 3);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const std::size_t i = std::size_t(y) * c.w + x;
        // An off-centre blob with a bay reaching the right edge, so its known border is uneven.
        const double dx = x - c.w * 0.4, dy = y - c.h * 0.55;
        mask[i] = (dx * dx / (c.w * c.w * 0.09) + dy * dy / (c.h * c.h * 0.12) < 1.0) ||
                  (y == c.h / 2 && x > c.w / 2 && x < c.w - 1);
        // For 3 x 1 the formula above masks nothing: dy is -0.55, so the blob term alone is 0.3025
        // / 0.12, over 1, and no x lies strictly between 1 and 2. The middle pixel is masked by
        // hand instead.
        if (c.w == 3) mask[i] = x == 1;
        values[i * 3 + 0] = std::int16_t(x * 37 - y * 53 + (x * y) % 7);
        values[i * 3 + 1] = std::int16_t(-250 + x * x * 3 - y * 11);
        values[i * 3 + 2] = std::int16_t(((x * 29 + y * 31) % 200) - 100);
      }
    }
    // The model runs first because the solver overwrites values in place. Masked pixels hold
    // pattern values on entry too, so a solver that let them influence the result would differ
    // here.
    const std::vector<std::int16_t> expected = heal_model_solve(mask, c.w, c.h, values);
    solve_heal_membrane(mask.data(), c.w, c.h, values.data());
    EXPECT_EQ(values, expected);
  }
}

// The spot-heal choice by the letter of its definition.
SpotHealSourceMap spot_model_choose(const std::vector<std::uint8_t>& mask, Rect rect, int width,
                                    int height, int margin, int choice) {
  // The centre is the mean position of the masked pixels in image coordinates. The mask needs at
  // least one masked and one free pixel, or the centre or the direction has no meaning.
  double sx = 0, sy = 0;
  int n = 0;
  for (int j = 0; j < rect.height; ++j) {
    for (int i = 0; i < rect.width; ++i) {
      if (mask[std::size_t(j) * rect.width + i]) sx += rect.x + i, sy += rect.y + j, ++n;
    }
  }
  const double cx = sx / n, cy = sy / n;
  double best = -1;
  int fx = 0, fy = 0;
  for (int j = 0; j < rect.height; ++j) {
    for (int i = 0; i < rect.width; ++i) {
      if (mask[std::size_t(j) * rect.width + i]) continue;
      const double d = std::pow(rect.x + i - cx, 2) + std::pow(rect.y + j - cy, 2);
      // Ties go to the first pixel in row-major order because the comparison is strict. A free
      // pixel exactly at the centre is skipped, as it would give a direction of length zero.
      if (d > 0 && (best < 0 || d < best)) best = d, fx = rect.x + i, fy = rect.y + j;
    }
  }
  const double len = std::hypot(fx - cx, fy - cy);
  const double nx = (fx - cx) / len, ny = (fy - cy) / len;
  // Toward the nearest free pixel, straight away from it, then the two perpendiculars. The order
  // matters, since it fixes which alternative a given choice selects.
  const double dirs[4][2] = {{nx, ny}, {-nx, -ny}, {-ny, nx}, {ny, -nx}};
  // Takes image coordinates; positions outside the rect count as free.
  const auto masked = [&](long x, long y) {
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height &&
           mask[std::size_t(y - rect.y) * rect.width + std::size_t(x - rect.x)];
  };
  std::vector<SpotHealSourceMap> free;
  SpotHealSourceMap fallback;
  int fallback_score = -1;
  for (const auto& d : dirs) {
    // Steps from the centre until the rounded position leaves the mask; 0 means that the centre
    // itself is not masked, as can happen with a bent shape.
    int exit = rect.width + rect.height;
    for (int t = 0; t <= rect.width + rect.height; ++t) {
      if (!masked(std::lround(cx + t * d[0]), std::lround(cy + t * d[1]))) {
        exit = t;
        break;
      }
    }
    double extent = 0;
    for (int j = 0; j < rect.height; ++j) {
      for (int i = 0; i < rect.width; ++i) {
        if (!mask[std::size_t(j) * rect.width + i]) continue;
        extent = std::max(extent, std::fabs((rect.x + i - cx) * d[0] + (rect.y + j - cy) * d[1]));
      }
    }
    SpotHealSourceMap reflection, translation;
    reflection.valid = translation.valid = true;
    reflection.mode = 1;
    reflection.direction = {d[0], d[1]};
    reflection.line_point = {cx + (exit + margin) * d[0], cy + (exit + margin) * d[1]};
    translation.mode = 0;
    translation.direction = {d[0], d[1]};
    // Masked pixels project onto the direction between -extent and +extent, so this shift clears
    // the shape. With extent 3 and margin 2 the distance is 9, and the copies lie between 6 and
    // 12.
    translation.distance = 2 * extent + margin + 1;
    for (SpotHealSourceMap* m : {&reflection, &translation}) {
      int score = 0;
      for (int j = 0; j < rect.height; ++j) {
        for (int i = 0; i < rect.width; ++i) {
          if (!mask[std::size_t(j) * rect.width + i]) continue;
          const double x = rect.x + i, y = rect.y + j;
          double tx, ty;
          if (m->mode == 1) {
            const double s = 2 * ((m->line_point.x - x) * d[0] + (m->line_point.y - y) * d[1]);
            tx = x + s * d[0], ty = y + s * d[1];
          } else {
            tx = x + m->distance * d[0], ty = y + m->distance * d[1];
          }
          const long mx = std::lround(tx), my = std::lround(ty);
          // Counts masked pixels whose source would lie outside the image or inside the mask
          // itself.
          score += mx < 0 || my < 0 || mx >= width || my >= height || masked(mx, my);
        }
      }
      if (score == 0) {
        free.push_back(*m);
      } else if (fallback_score < 0 || score < fallback_score) {
        fallback = *m, fallback_score = score;
      }
    }
  }
  if (free.empty()) {
    fallback.alternatives = 1;
    return fallback;
  }
  const int k = int(free.size());
  // Wraps choice into 0 .. k - 1 for negative values too: with k = 5, -1 gives (-1 + 5) % 5 = 4,
  // the last one.
  SpotHealSourceMap chosen = free[std::size_t(((choice % k) + k) % k)];
  chosen.alternatives = k;
  return chosen;
}

TEST(HealValues, SpotHealChoiceMatchesTheModel) {
  struct Case {
    const char* name;
    Rect rect;
    int width, height, margin, choice;
  };
  const Case cases[] = {{"middle of the image", {10, 8, 12, 9}, 60, 40, 2, 0},
                        {"second alternative", {10, 8, 12, 9}, 60, 40, 2, 1},
                        {"last alternative", {10, 8, 12, 9}, 60, 40, 3, -1},
                        {"against the left edge", {0, 12, 11, 10}, 30, 40, 2, 0},
                        {"in a corner", {0, 0, 10, 8}, 14, 12, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A slanted blob, off the rect's centre, with a border of free pixels.
    std::vector<std::uint8_t> mask(std::size_t(c.rect.width) * c.rect.height);
    for (int j = 0; j < c.rect.height; ++j) {
      for (int i = 0; i < c.rect.width; ++i) {
        const double u = i - c.rect.width * 0.4, v = j - c.rect.height * 0.45;
        mask[std::size_t(j) * c.rect.width + i] =
            i > 0 && j > 0 && i < c.rect.width - 1 && j < c.rect.height - 1 &&
            std::pow(u + 0.6 * v, 2) / 9.0 + v * v / 5.0 < 1.0;
      }
    }
    const SpotHealSourceMap want = spot_model_choose(mask, c.rect, c.width, c.height, c.margin, c.choice);
    const SpotHealSourceMap got = spot_heal_source_map(mask.data(), c.rect, c.width, c.height, c.margin, c.choice);
    ASSERT_TRUE(got.valid);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.alternatives, want.alternatives);
    EXPECT_NEAR(got.direction.x, want.direction.x, 1e-12);
    EXPECT_NEAR(got.direction.y, want.direction.y, 1e-12);
    // Only the field that the chosen mode uses is compared, since the model leaves the other at
    // its default.
    if (want.mode == 1) {
      EXPECT_NEAR(got.line_point.x, want.line_point.x, 1e-9);
      EXPECT_NEAR(got.line_point.y, want.line_point.y, 1e-9);
    } else {
      EXPECT_NEAR(got.distance, want.distance, 1e-9);
    }
    // Runs over the whole rect, free pixels included, and asks for equal positions even though the
    // parameters above may differ within their tolerances.
    for (int y = c.rect.y; y < c.rect.y + c.rect.height; ++y) {
      for (int x = c.rect.x; x < c.rect.x + c.rect.width; ++x) EXPECT_EQ(got.map(x, y), want.map(x, y));
    }
  }
}

}  // namespace
}  // namespace kestro
