/*
 * Makes test inputs in memory: PNG, TIFF and JPEG images whose sample values come from a Sample
 * callback, a JPEG with an Exif orientation segment spliced in, and analysis archives built with
 * libzip. PNG and JPEG are encoded straight into vectors, while a TIFF goes through a file in a
 * TemporaryFolder and is read back with read_text. TemporaryFolder makes a unique folder when
 * built and removes it, with everything in it, when destroyed.
 */
#include "test_files.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cli_test {

std::vector<uint8_t> png_file(uint32_t width, uint32_t height, int bits, int colour_type, const Sample& sample) {
  // Colour types 0, 2 and 4 give 1, 3 and 2 channels; any other value is treated as four.
  const int channels = colour_type == 0 ? 1 : colour_type == 2 ? 3 : colour_type == 4 ? 2 : 4;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands each encoded piece to this callback, which appends it to `out` through the I/O
  // pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bits, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows round up to whole bytes, so a 5-pixel grey row at 1 bit takes (5 + 7) / 8 = 1 byte.
  const std::size_t row_bytes = (std::size_t{width} * channels * bits + 7) / 8;
  std::vector<uint8_t> row(row_bytes);
  for (uint32_t y = 0; y < height; ++y) {
    // Cleared on every row because the sub-byte branch ORs bits into the bytes rather than
    // assigning them.
    std::fill(row.begin(), row.end(), 0);
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint32_t value = sample(x, y, c);
        const std::size_t index = std::size_t{x} * channels + c;
        // PNG stores 16-bit samples high byte first.
        if (bits == 16) {
          row[index * 2] = static_cast<uint8_t>(value >> 8);
          row[index * 2 + 1] = static_cast<uint8_t>(value);
        } else if (bits == 8) {
          row[index] = static_cast<uint8_t>(value);
        } else {
          // Samples below 8 bits are packed from the high bit down: at 2 bits the sample with
          // index 1 starts at bit 2 and is shifted left by 8 − 2 − 2 = 4.
          const std::size_t bit = index * bits;
          row[bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
        }
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::filesystem::path analysis_file(const std::filesystem::path& folder, const std::string& document, const std::string& entry,
                                    const std::string& content) {
  return analysis_file(folder, document, {{entry, content}});
}

std::filesystem::path analysis_file(const std::filesystem::path& folder, const std::string& document,
                                    const std::vector<std::pair<std::string, std::string>>& entries) {
  // The archive always has this one name, so each call replaces the previous call's file; it is
  // removed first because ZIP_CREATE would otherwise open the existing archive and add to it.
  const auto path = folder / "made.maculon";
  std::filesystem::remove(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE, &error);
  // zip_source_buffer does not copy the bytes, and with its last argument 0 does not free them;
  // they are read at zip_close, so `document` and `entries` must outlive that call, as they do
  // here.
  zip_file_add(archive, "analysis.json", zip_source_buffer(archive, document.data(), document.size(), 0), 0);
  for (const auto& [entry, content] : entries) {
    zip_file_add(archive, entry.c_str(), zip_source_buffer(archive, content.data(), content.size(), 0), 0);
  }
  zip_close(archive);
  return path;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream stream(path, std::ios::binary);
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::vector<uint8_t> tiff_file(uint32_t width, uint32_t height, const TiffShape& shape, const Sample& sample) {
  TemporaryFolder folder;
  const std::filesystem::path path = folder.path() / "image.tif";
  // libtiff writes to a path, so the image goes to a file in a folder that is removed when this
  // function returns, after its bytes are read back.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.channels);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               shape.channels >= 3 ? PHOTOMETRIC_RGB : shape.min_is_white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, shape.compression);
  if (shape.orientation != ORIENTATION_TOPLEFT) TIFFSetField(tiff, TIFFTAG_ORIENTATION, shape.orientation);
  if (shape.channels == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // Tiles are 16 × 16; strips span the whole width and 3 rows, so for strips the x0 loop below
  // runs once.
  const uint32_t block_width = shape.tiled ? 16 : width;
  const uint32_t block_height = shape.tiled ? 16 : 3;
  if (shape.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, block_width);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, block_height);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, block_height);
  }
  const std::size_t bytes_per_sample = shape.bits / 8;
  std::vector<uint8_t> block(std::size_t{block_width} * block_height * shape.channels * bytes_per_sample);
  for (uint32_t y0 = 0; y0 < height; y0 += block_height) {
    for (uint32_t x0 = 0; x0 < width; x0 += block_width) {
      std::fill(block.begin(), block.end(), 0);
      // Block positions past the image's right or bottom edge stay zero.
      for (uint32_t y = 0; y < block_height && y0 + y < height; ++y) {
        for (uint32_t x = 0; x < block_width && x0 + x < width; ++x) {
          for (int c = 0; c < shape.channels; ++c) {
            const uint32_t value = sample(x0 + x, y0 + y, c);
            const std::size_t index = (std::size_t{y} * block_width + x) * shape.channels + c;
            if (shape.bits == 16) {
              const uint16_t level = static_cast<uint16_t>(value);
              // 16-bit samples go in the machine's byte order, which is how libtiff takes them.
              std::memcpy(&block[index * 2], &level, 2);
            } else {
              block[index] = static_cast<uint8_t>(value);
            }
          }
        }
      }
      // A tile is always written whole; a strip only with its real rows, so at height 80 the strip
      // at y0 = 78 holds 2 rows.
      const tmsize_t size = shape.tiled ? static_cast<tmsize_t>(block.size())
                                        : static_cast<tmsize_t>(std::size_t{width} * std::min(block_height, height - y0) *
                                                                shape.channels * bytes_per_sample);
      if (shape.tiled) {
        TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x0, y0, 0, 0), block.data(), size);
      } else {
        TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, 0), block.data(), size);
      }
    }
  }
  TIFFClose(tiff);
  const std::string text = read_text(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> jpeg_file(uint32_t width, uint32_t height, const Sample& rgb) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer with malloc and sets its size, hence the std::free after
  // copying it below.
  jpeg_mem_dest(&jpeg, &buffer, &size);
  jpeg.image_width = width;
  jpeg.image_height = height;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 90, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  std::vector<uint8_t> row(std::size_t{width} * 3);
  // next_scanline advances with each written row, so it serves both as the loop counter and as the
  // y given to the sample.
  while (jpeg.next_scanline < height) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>(rgb(x, jpeg.next_scanline, c));
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&jpeg, &pointer, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

std::vector<uint8_t> with_exif_orientation(const std::vector<uint8_t>& jpeg, uint16_t orientation, bool big_endian) {
  const uint8_t order = big_endian ? 'M' : 'I';
  // The start marker, then the segment: its marker, its length (set below) and its Exif data.
  std::vector<uint8_t> bytes = {jpeg[0], jpeg[1], 0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, order, order};
  const auto put = [&](uint32_t value, int size) {
    for (int at = 0; at < size; ++at) bytes.push_back(static_cast<uint8_t>(value >> (8 * (big_endian ? size - 1 - at : at))));
  };
  put(42, 2);
  put(8, 4);            // the directory's offset
  put(1, 2);            // one entry:
  put(0x0112, 2);       // Orientation,
  put(3, 2);            // a SHORT,
  put(1, 4);            // one of them,
  put(orientation, 2);  // its value, padded to four bytes;
  put(0, 2);
  put(0, 4);  // no next directory
  // The segment length counts from its own two length bytes to the end, leaving out the start
  // marker and the segment marker: 38 bytes in all give 34.
  const std::size_t length = bytes.size() - 4;
  bytes[4] = static_cast<uint8_t>(length >> 8);
  bytes[5] = static_cast<uint8_t>(length);
  // The rest of the JPEG follows without its own start marker, which was already copied at the
  // front.
  bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
  return bytes;
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "maculon-cli-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the string must be writable, as data() gives.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Errors go into `ignored` rather than being thrown from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace cli_test
