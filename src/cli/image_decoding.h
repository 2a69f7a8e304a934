// Decoding PNG, JPEG and TIFF files into the pixels the desktop program reads out of them: 8-bit RGBA,
// or for 16-bit files the 16-bit red, green and blue levels at full depth.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cli {

struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  // 8: `rgba8` holds 4 bytes per pixel (R, G, B, A). 16: `rgb16` holds 3 levels per pixel (R, G, B).
  int depth = 8;
  std::vector<uint8_t> rgba8;
  std::vector<uint16_t> rgb16;
};

enum class ImageFormat { png, jpeg, tiff, unknown };

// The format by the file's first bytes (its signature), whatever its name says.
ImageFormat sniff_format(std::span<const uint8_t> bytes);

// The file's pixels. Throws InputError for a file that is not a whole PNG, JPEG or TIFF of a kind
// the desktop program accepts (PNG of every depth and colour type; JPEG, turned as its Exif orientation
// says; TIFF of 8 or 16 bits, grey or RGB, with or without alpha, strips or tiles, stored top-left
// first, the first image of the file).
DecodedImage decode_image(std::span<const uint8_t> bytes);

}  // namespace cli
