// The example Snakemake workflow, run over a handful of generated images of every kind, gathers the
// CSV that maculon-analyze writes for the same images in one run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "test_files.h"

namespace {

using cli_test::read_text;

// Runs the command through the shell and gives its exit code, or −1 when it did not end normally,
// for example when a signal killed it.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Workflow, GathersWhatOneRunWrites) {
  cli_test::TemporaryFolder folder;
  const auto images = folder.path() / "images";
  std::filesystem::create_directory(images);
  // Dots of radius 8 (8² = 64) centred every 40 pixels at (20, 20), (60, 20) and so on, dark at a
  // fifth of `top` on a background of nine tenths, plus (shift · (x + y)) mod 7 so each channel
  // and image differs; a wrapped unsigned difference squares to the same value modulo 2³², so
  // pixels left of or above a centre count too.
  const auto dots = [](uint32_t x, uint32_t y, uint32_t top, uint32_t shift) {
    const bool in_dot = (x % 40 - 20) * (x % 40 - 20) + (y % 40 - 20) * (y % 40 - 20) <= 64;
    return (in_dot ? top / 5 : top - top / 10) + shift * (x + y) % 7;
  };
  using cli_test::write_file;
  write_file(images / "a-rgb.png", cli_test::png_file(120, 80, 8, 2, [&](uint32_t x, uint32_t y, uint32_t c) { return dots(x, y, 255, c); }));
  write_file(images / "b-grey16.png", cli_test::png_file(120, 80, 16, 0, [&](uint32_t x, uint32_t y, uint32_t) { return dots(x, y, 65535, 300); }));
  write_file(images / "c-photo.jpg", cli_test::jpeg_file(120, 80, [&](uint32_t x, uint32_t y, uint32_t c) { return dots(x, y, 255, c + 1); }));
  cli_test::TiffShape shape;
  shape.bits = 16;
  write_file(images / "d-scan.tif", cli_test::tiff_file(120, 80, shape, [&](uint32_t x, uint32_t y, uint32_t) { return dots(x, y, 65535, 77); }));
  const std::string layout =
      R"({"name":"row","rois":[{"id":1,"cx":20,"cy":20,"radius":6,"type":"sample","label":"A1"},)"
      R"({"id":2,"cx":60,"cy":20,"radius":6,"type":"standard","label":"A2"},{"id":3,"cx":100.5,"cy":60,"radius":7,"type":"sample"}],)"
      R"("defaultRadius":6,"createdAt":1})";
  write_file(folder.path() / "row.json", std::vector<uint8_t>(layout.begin(), layout.end()));

  // Each path starts with this opening quote and the folder, and ends with its own closing quote,
  // so the shell takes it as one word.
  const std::string in = "'" + folder.path().string() + "/";
  ASSERT_EQ(run("'" SNAKEMAKE "' --quiet --snakefile '" SNAKEFILE "' --directory " + in + "' --cores 2 --config images=" + in +
                "images' template=" + in + "row.json' analyzer='" MACULON_ANALYZE "' options='--background rolling-ball'"
                " > " + in + "snakemake.log' 2>&1"),
            0)
      << read_text(folder.path() / "snakemake.log");
  // The same four images and options in a single run, written as one batch CSV to compare with
  // what the workflow gathers.
  ASSERT_EQ(run("'" MACULON_ANALYZE "' --template " + in + "row.json' --background rolling-ball --batch-csv " + in +
                "one-run.csv' " + in + "images/a-rgb.png' " + in + "images/b-grey16.png' " + in + "images/c-photo.jpg' " + in +
                "images/d-scan.tif'"),
            0);
  const std::string gathered = read_text(folder.path() / "results.csv");
  EXPECT_EQ(gathered, read_text(folder.path() / "one-run.csv"));
  // Each image must appear on a line of its own followed by an ROI id and its label, empty for ROI
  // 3, and for ROI 2 its standard type.
  for (const char* name : {"\na-rgb.png,1,A1,", "\nb-grey16.png,2,A2,standard,", "\nc-photo.jpg,3,,", "\nd-scan.tif,3,,"}) {
    EXPECT_NE(gathered.find(name), std::string::npos) << name;
  }
}

}  // namespace
