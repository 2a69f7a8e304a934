// Detection's fourth and fifth stages: the 4-connected components of the opened mask and their
// measurements. Components are labelled as runs of foreground pixels rather than pixel by pixel; they,
// their measurements and their order are the same.
#pragma once
#include <stdint.h>

namespace engine {

// The number of runs of foreground pixels in a mask: a bound on the number of components.
uint64_t count_runs(const uint8_t* opened, uint64_t width, uint64_t height);

// A set of runs under union-find, with the measurements of its component kept at its root. Runs are
// numbered in row-major order of their first pixels, so a set's root, its smallest number, is the
// run holding the component's first pixel.
struct RunSet {
  uint32_t parent;
  uint32_t area;
  uint32_t boundary;
  uint64_t column_sum;  // exact sums, which convert to the same doubles as a pixel-by-pixel sum would
  uint64_t row_sum;
};

// The runs of one row: where each starts and ends.
struct RowRuns {
  uint32_t* start;
  uint32_t* end;  // exclusive
  uint32_t count;
  uint32_t first;  // the number of the row's first run
};

// Labels the opened mask (frame 0) by runs and measures its components: `sets` holds one entry per run,
// and a run is a component's root when it is its own parent. `previous` and `current` are working room
// for the runs of two rows, width / 2 + 1 each.
void label_runs(const uint8_t* opened, uint32_t width, uint32_t height, RunSet* sets, RowRuns previous,
                RowRuns current);

}  // namespace engine
