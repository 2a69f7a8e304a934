// Labelling by runs under union-find, measuring each component as its runs join.
#include "labelling.h"

#include "byte_lanes.h"

namespace engine {
namespace {

// The first column at or after x whose byte is nonzero (or, with `want_zero`, zero); `width` if none.
uint64_t next_column(const uint8_t* row, uint64_t x, uint64_t width, bool want_zero) {
  const uint64_t flip = want_zero ? ~uint64_t{0} : 0;
  for (; x + kWordBytes <= width; x += kWordBytes) {
    const uint64_t marked = load_word(row + x) ^ flip;
    if (marked != 0) return x + static_cast<uint64_t>(__builtin_ctzll(marked)) / 8;
  }
  for (; x < width; ++x) {
    if ((row[x] == 0) == want_zero) return x;
  }
  return width;
}

}  // namespace

uint64_t count_runs(const uint8_t* opened, uint64_t width, uint64_t height) {
  uint64_t runs = 0;
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* row = opened + y * width;
    runs += row[0] != 0;
    uint64_t x = 1;
    for (; x + kWordBytes <= width; x += kWordBytes) {
      const uint64_t starts = load_word(row + x) & ~load_word(row + x - 1);
      runs += marked_bytes(starts);
    }
    for (; x < width; ++x) runs += row[x] != 0 && row[x - 1] == 0;
  }
  return runs;
}

namespace {

uint32_t root_of(RunSet* sets, uint32_t run) {
  while (sets[run].parent != run) {
    sets[run].parent = sets[sets[run].parent].parent;
    run = sets[run].parent;
  }
  return run;
}

// Attaches the set with the larger root to the set with the smaller root.
void unite(RunSet* sets, uint32_t a, uint32_t b) {
  uint32_t root_a = root_of(sets, a);
  uint32_t root_b = root_of(sets, b);
  if (root_a == root_b) return;
  if (root_a > root_b) {
    const uint32_t swap = root_a;
    root_a = root_b;
    root_b = swap;
  }
  RunSet& kept = sets[root_a];
  const RunSet& joined = sets[root_b];
  kept.area += joined.area;
  kept.boundary += joined.boundary;
  kept.column_sum += joined.column_sum;
  kept.row_sum += joined.row_sum;
  sets[root_b].parent = root_a;
}

// Pixels of [start, end) in a row that have a 0 to the left, right, above or below: the run's two
// ends, and every inner pixel whose upper or lower neighbour is 0.
uint32_t boundary_of_run(const uint8_t* above, const uint8_t* below, uint64_t start, uint64_t end) {
  if (end - start <= 2) return static_cast<uint32_t>(end - start);
  uint64_t enclosed = 0;
  uint64_t x = start + 1;
  for (; x + kWordBytes <= end - 1; x += kWordBytes) {
    enclosed += marked_bytes(load_word(above + x) & load_word(below + x));
  }
  for (; x < end - 1; ++x) enclosed += (above[x] & below[x]) != 0;
  return static_cast<uint32_t>(end - start - enclosed);
}

}  // namespace

// The opened mask's frame is 0, so every component pixel has all four neighbours inside the image.
void label_runs(const uint8_t* opened, uint32_t width, uint32_t height, RunSet* sets, RowRuns previous,
                RowRuns current) {
  const uint64_t w = width;
  uint32_t next_run = 0;
  previous.count = 0;
  for (uint64_t y = 1; y + 1 < height; ++y) {
    const uint8_t* row = opened + y * w;
    current.count = 0;
    current.first = next_run;
    uint64_t overlap = 0;  // the first run of the previous row that may touch the current run
    for (uint64_t x = next_column(row, 0, w, false), end = 0; x < w; x = next_column(row, end, w, false)) {
      end = next_column(row, x, w, true);
      const uint64_t length = end - x;
      const uint32_t run = next_run++;
      sets[run] = RunSet{run, static_cast<uint32_t>(length), boundary_of_run(row - w, row + w, x, end),
                         (x + end - 1) * length / 2, y * length};
      current.start[current.count] = static_cast<uint32_t>(x);
      current.end[current.count] = static_cast<uint32_t>(end);
      ++current.count;
      // Runs of the previous row that share a column with this one are 4-connected to it.
      while (overlap < previous.count && previous.end[overlap] <= x) ++overlap;
      for (uint64_t k = overlap; k < previous.count && previous.start[k] < end; ++k) {
        unite(sets, run, previous.first + static_cast<uint32_t>(k));
      }
    }
    const RowRuns done = previous;
    previous = current;
    current = done;
  }
}

}  // namespace engine
