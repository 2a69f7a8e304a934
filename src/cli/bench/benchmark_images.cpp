// Writes the benchmark's inputs into a folder: `count` membranes of 2048 × 1536 pixels as 8-bit RGB
// PNGs, each with an 8 × 12 grid of dots of varying strength, and the template of that grid (96 ROIs).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_files.h"

// Without exactly two arguments it prints the usage and exits with 2. COUNT goes through atoi, so
// text that is not a number gives 0 images and only the template.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: benchmark_images FOLDER COUNT\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int count = std::atoi(argv[2]);
  constexpr uint32_t kWidth = 2048, kHeight = 1536, kRows = 8, kColumns = 12;
  constexpr double kPitch = 150, kLeft = 200, kTop = 230, kDot = 40, kRoi = 35;
  std::filesystem::create_directories(folder);
  std::string rois;
  for (uint32_t row = 0; row < kRows; ++row) {
    for (uint32_t column = 0; column < kColumns; ++column) {
      // ROIs are numbered 1 to 96 row by row and labelled by row letter and column number, e.g.
      // row 0, column 0 is A1 and row 7, column 11 is H12.
      rois += std::string(rois.empty() ? "" : ",") + R"({"id":)" + std::to_string(row * kColumns + column + 1) +
              R"(,"cx":)" + std::to_string(kLeft + column * kPitch) + R"(,"cy":)" + std::to_string(kTop + row * kPitch) +
              R"(,"radius":)" + std::to_string(kRoi) + R"(,"type":"sample","label":")" + static_cast<char>('A' + row) +
              std::to_string(column + 1) + "\"}";
    }
  }
  const std::string layout = R"({"name":"grid","rois":[)" + rois + R"(],"defaultRadius":35,"createdAt":1})";
  cli_test::write_file(folder / "grid.json", std::vector<uint8_t>(layout.begin(), layout.end()));
  for (int image = 0; image < count; ++image) {
    const auto pixel = [&](uint32_t x, uint32_t y, uint32_t channel) -> uint32_t {
      // Adding 0.5 before truncating picks the nearest grid column and row. E.g. x = 280 gives 80
      // / 150 + 0.5 ≈ 1.03, so column 1, centre 350, dx = −70. Left of the grid the value is
      // negative, and the range check keeps those pixels out of every dot.
      const double column = (x - kLeft) / kPitch + 0.5, row = (y - kTop) / kPitch + 0.5;
      const double dx = x - (kLeft + static_cast<int>(column) * kPitch), dy = y - (kTop + static_cast<int>(row) * kPitch);
      const bool in_dot = column >= 0 && row >= 0 && column < kColumns && row < kRows && dx * dx + dy * dy <= kDot * kDot;
      const uint32_t noise = (x * 2654435761u ^ y * 40503u ^ static_cast<uint32_t>(image) * 97u) % 9;
      // Dot levels run from 40 to 189 and shift with the image number. The background falls from
      // 215 to 195 across the width. Noise adds 0 to 8 and each channel 3 more, so the largest
      // value, 229, fits in 8 bits.
      const uint32_t level = in_dot ? 40 + (static_cast<uint32_t>(row) * kColumns + static_cast<uint32_t>(column) + image) % 150
                                    : 215 - x / 100;
      return level + noise + channel * 3;
    };
    cli_test::write_file(folder / ("membrane-" + std::to_string(image) + ".png"), cli_test::png_file(kWidth, kHeight, 8, 2, pixel));
  }
  return 0;
}
