// Files made for the tests: images with the system's encoders, analysis files with libzip.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

// Samples per pixel of `channels`, each `bits` (8 or 16) wide, row-major; sample(x, y, channel).
using Sample = std::function<uint32_t(uint32_t x, uint32_t y, uint32_t channel)>;

// A PNG of colour type `colour_type` (0 grey, 2 RGB, 4 grey + alpha, 6 RGBA) and bit depth `bits`.
std::vector<uint8_t> png_file(uint32_t width, uint32_t height, int bits, int colour_type, const Sample& sample);

struct TiffShape {
  int bits = 8;
  int channels = 1;  // 1 grey, 3 RGB, 4 RGBA
  bool min_is_white = false;
  bool tiled = false;
  int compression = 1;  // COMPRESSION_NONE; 5 LZW, 8 Deflate, 32773 PackBits
  int orientation = 1;  // ORIENTATION_TOPLEFT; any other is written as the Orientation tag
};
std::vector<uint8_t> tiff_file(uint32_t width, uint32_t height, const TiffShape& shape, const Sample& sample);

std::vector<uint8_t> jpeg_file(uint32_t width, uint32_t height, const Sample& rgb);

// The JPEG with an Exif segment right after its start marker that gives `orientation`, its numbers
// big-endian ("MM") or little-endian ("II").
std::vector<uint8_t> with_exif_orientation(const std::vector<uint8_t>& jpeg, uint16_t orientation, bool big_endian);

// An analysis file made in `folder` with `document` as its analysis.json and `content` under `entry`.
std::filesystem::path analysis_file(const std::filesystem::path& folder, const std::string& document, const std::string& entry,
                                    const std::string& content);
// The same with several entries beside the document, each a name and its content.
std::filesystem::path analysis_file(const std::filesystem::path& folder, const std::string& document,
                                    const std::vector<std::pair<std::string, std::string>>& entries);

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string read_text(const std::filesystem::path& path);

// A fresh empty folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace cli_test
