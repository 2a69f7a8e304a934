/*
 * Decodes PNG, JPEG or TIFF bytes held in memory into a DecodedImage. An 8-bit picture becomes
 * 4-byte RGBA pixels and a 16-bit one becomes three 16-bit RGB levels per pixel. decode_image
 * chooses the decoder from the file's leading signature. Every decoder checks the sides with
 * check_size before taking pixel memory and turns library failures into InputError. libpng and
 * libjpeg report failures by jumping back to the decoder's setjmp point. libtiff reports through
 * handlers that store the text for the next throw.
 */
#include "image_decoding.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "input_error.h"
#include "photo_orientation.h"

namespace cli {
namespace {

// Sides beyond this are refused before any pixel memory is taken (the desktop program's pictures fit
// well inside it; fitting brings them down to 4096).
constexpr uint64_t kMaxPixels = uint64_t{1} << 30;

// The product is taken in 64 bits. For example, 40000×40000 = 1.6e9 exceeds 2^30 ≈ 1.07e9 and is
// refused, while 32768×32768 is exactly 2^30 and passes.
void check_size(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) throw InputError("the image has no pixels");
  if (width * height > kMaxPixels) throw InputError("the image is too large to decode");
}

// ---------------------------------------------------------------------------------------------
// PNG, through libpng: palettes, low bit depths and transparency expanded, grey spread to RGB.

struct PngSource {
  std::span<const uint8_t> bytes;
  // The position of the next unread byte.
  std::size_t offset = 0;
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // Comparing against the remaining size keeps offset + length from overflowing. png_error does
  // not return, so the copy never runs past the end.
  if (source->bytes.size() - source->offset < length) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes.data() + source->offset, length);
  source->offset += length;
}

// Stores the message in the string given as the error pointer to png_create_read_struct, then
// jumps back to decode_png's setjmp.
[[noreturn]] void png_failure(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

DecodedImage decode_png(std::span<const uint8_t> bytes) {
  // The message lives in decode_png's frame so it is still there after the jump.
  std::string failure;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, png_failure, png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info pointer also covers a null png pointer.
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw InputError("out of memory decoding PNG");
  }
  PngSource source{bytes};
  DecodedImage image;
  std::vector<uint8_t> rows;
  // setjmp returns nonzero when png_failure jumps back; it must be set before any libpng call that
  // can fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw InputError("not a readable PNG file: " + failure);
  }
  png_set_read_fn(png, &source, read_png_bytes);
  // Raises libpng's width and height limits to the largest signed 32-bit value, leaving check_size
  // as the size rule.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  check_size(width, height);
  const int bit_depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  image.width = width;
  image.height = height;
  // Depths below 16 count as 8 because the expansion below raises them to 8.
  image.depth = bit_depth == 16 ? 16 : 8;

  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  // Grey is spread to RGB so every output has three colour channels.
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (image.depth == 16) {
    // 16-bit output drops any alpha to keep 3 channels, and its bytes are swapped from PNG's
    // big-endian order.
    png_set_strip_alpha(png);
    png_set_swap(png);  // host order (little-endian)
  } else {
    // Pictures without alpha get an opaque 0xff alpha after RGB, so every 8-bit pixel is 4 bytes.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Must follow the transforms so the row size read next reflects them.
  png_read_update_info(png, info);

  // For example, a 10-pixel-wide row takes 40 bytes at 8 bits and 60 at 16.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  rows.resize(row_bytes * height);
  std::vector<png_bytep> row_pointers(height);
  for (png_uint_32 y = 0; y < height; ++y) row_pointers[y] = rows.data() + y * row_bytes;
  png_read_image(png, row_pointers.data());
  png_read_end(png, nullptr);  // a file that stops before its end chunk is refused, as the page does
  png_destroy_read_struct(&png, &info, nullptr);

  if (image.depth == 16) {
    image.rgb16.resize(std::size_t{width} * height * 3);
    // The rows are contiguous, so one copy of width × height × 3 levels fills rgb16.
    std::memcpy(image.rgb16.data(), rows.data(), image.rgb16.size() * 2);
  } else {
    image.rgba8 = std::move(rows);
  }
  return image;
}

// ---------------------------------------------------------------------------------------------
// JPEG, through libjpeg-turbo with the web view's choices: the accurate integer transform and fancy
// upsampling (both the library's defaults), turned as its Exif orientation says.

struct JpegErrors {
  // manager must stay the first member so jpeg->err can be cast back to JpegErrors.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_failure(j_common_ptr jpeg) {
  auto* errors = reinterpret_cast<JpegErrors*>(jpeg->err);
  errors->manager.format_message(jpeg, errors->message);
  std::longjmp(errors->jump, 1);
}

// Data that ends before the end marker is refused as the page refuses it; other warnings pass.
void jpeg_warning(j_common_ptr jpeg, int level) {
  // Level −1 is libjpeg's warning level; only a premature end fails, and trace messages at level 0
  // and above are dropped.
  if (level == -1 && jpeg->err->msg_code == JWRN_JPEG_EOF) jpeg_failure(jpeg);
}

// The orientation the first Exif segment read with the header gives; 1 without one.
int exif_orientation_of(const jpeg_decompress_struct& jpeg) {
  constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  for (jpeg_saved_marker_ptr marker = jpeg.marker_list; marker != nullptr; marker = marker->next) {
    const std::span<const uint8_t> data(marker->data, marker->data_length);
    // The first APP1 segment that is longer than the Exif header and starts with it is used.
    if (marker->marker == JPEG_APP0 + 1 && data.size() > sizeof kExifHeader &&
        std::equal(std::begin(kExifHeader), std::end(kExifHeader), data.begin())) {
      return exif_orientation(data);
    }
  }
  return 1;
}

DecodedImage decode_jpeg(std::span<const uint8_t> bytes) {
  jpeg_decompress_struct jpeg{};
  JpegErrors errors{};
  jpeg.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_failure;
  errors.manager.emit_message = jpeg_warning;
  DecodedImage image;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&jpeg);
    throw InputError(std::string("not a readable JPEG file: ") + errors.message);
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Must come before jpeg_read_header so APP1 segments, up to 0xffff bytes each, are kept for the
  // Exif search.
  jpeg_save_markers(&jpeg, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&jpeg, TRUE);
  const int orientation = exif_orientation_of(jpeg);
  // The sides are checked before any pixel memory is allocated.
  check_size(jpeg.image_width, jpeg.image_height);
  // The libjpeg-turbo RGBA output gives 4 bytes a pixel with alpha filled as opaque.
  jpeg.out_color_space = JCS_EXT_RGBA;
  jpeg.dct_method = JDCT_ISLOW;
  jpeg.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&jpeg);
  // Output sides are valid only after jpeg_start_decompress.
  image.width = jpeg.output_width;
  image.height = jpeg.output_height;
  image.rgba8.resize(std::size_t{image.width} * image.height * 4);
  while (jpeg.output_scanline < jpeg.output_height) {
    // Each scanline is decoded straight into its place in the image buffer.
    JSAMPROW row = image.rgba8.data() + std::size_t{jpeg.output_scanline} * image.width * 4;
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  // Orientation is applied after decoding, so width and height may swap here.
  apply_orientation(image, orientation);
  return image;
}

// ---------------------------------------------------------------------------------------------
// TIFF, through libtiff from memory: the first image, 8 or 16 bits, grey (either photometric sense) or
// RGB, extra samples (alpha) ignored, interleaved samples in strips or tiles, any codec libtiff reads,
// stored top-left first as the desktop program takes it.

struct TiffSource {
  std::span<const uint8_t> bytes;
  toff_t offset = 0;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  // Reads at or past the end return 0, and any other read is clipped to the bytes left.
  if (source->offset >= source->bytes.size()) return 0;
  const auto available = static_cast<tmsize_t>(source->bytes.size() - source->offset);
  const tmsize_t count = size < available ? size : available;
  std::memcpy(out, source->bytes.data() + source->offset, static_cast<std::size_t>(count));
  source->offset += static_cast<toff_t>(count);
  return count;
}
// Writing is refused, since the file is only read.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  // SEEK_SET and any unknown whence count from 0.
  const toff_t base = whence == SEEK_CUR ? source->offset : whence == SEEK_END ? source->bytes.size() : 0;
  source->offset = base + offset;
  return source->offset;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Returning 0 here means no mapping is given.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// The handlers are set process-wide, so the message is thread_local. It holds whatever error was
// reported last.
thread_local std::string tiff_message;
void tiff_error(const char*, const char* format, va_list arguments) {
  char text[512];
  // vsnprintf truncates the message to 511 characters.
  std::vsnprintf(text, sizeof text, format, arguments);
  tiff_message = text;
}
void tiff_warning(const char*, const char*, va_list) {}

// Lets unique_ptr close the TIFF on every return and throw.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Copies the pixels of one decoded strip or tile (`samples` interleaved samples per pixel) into the image.
template <typename Level>
void place_block(DecodedImage& image, const Level* block, uint32_t block_width, uint32_t x0, uint32_t y0,
                 uint32_t columns, uint32_t rows, uint16_t samples, bool grey, bool inverted) {
  // Used to flip MINISWHITE levels; for example, an 8-bit level 30 becomes 225.
  constexpr uint32_t top = sizeof(Level) == 1 ? 255 : 65535;
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < columns; ++x) {
      // Rows of the block are block_width pixels apart, while `columns` may be fewer at the right
      // edge.
      const Level* pixel = block + (std::size_t{y} * block_width + x) * samples;
      uint32_t rgb[3];
      for (int channel = 0; channel < 3; ++channel) {
        // Grey takes sample 0 for all three channels, and extra samples are skipped by the
        // `samples` stride.
        uint32_t level = pixel[grey ? 0 : channel];
        rgb[channel] = inverted ? top - level : level;
      }
      const std::size_t index = std::size_t{y0 + y} * image.width + (x0 + x);
      if constexpr (sizeof(Level) == 1) {
        uint8_t* out = image.rgba8.data() + index * 4;
        for (int channel = 0; channel < 3; ++channel) out[channel] = static_cast<uint8_t>(rgb[channel]);
        out[3] = 255;
      } else {
        uint16_t* out = image.rgb16.data() + index * 3;
        for (int channel = 0; channel < 3; ++channel) out[channel] = static_cast<uint16_t>(rgb[channel]);
      }
    }
  }
}

DecodedImage decode_tiff(std::span<const uint8_t> bytes) {
  TIFFSetErrorHandler(tiff_error);
  TIFFSetWarningHandler(tiff_warning);
  TiffSource source{bytes};
  // The "rm" mode reads without memory-mapping, through the callbacks above.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("image", "rm", &source, tiff_read, tiff_write, tiff_seek,
                                                        tiff_close, tiff_size, tiff_map, tiff_unmap));
  if (!tiff) throw InputError("not a readable TIFF file: " + tiff_message);
  uint32_t width = 0, height = 0;
  // Starting values in case libtiff leaves a field unwritten.
  uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
    throw InputError("TIFF without a photometric interpretation");
  }
  check_size(width, height);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  if (bits != 8 && bits != 16) throw InputError("TIFF of " + std::to_string(bits) + " bits per sample: only 8 or 16");
  if (format != SAMPLEFORMAT_UINT) throw InputError("TIFF samples that are not unsigned integers");
  if (!grey && photometric != PHOTOMETRIC_RGB) throw InputError("TIFF that is neither grey nor RGB");
  if (samples < (grey ? 1 : 3)) throw InputError("TIFF with too few samples per pixel");
  // Separate planes matter only when there is more than one sample.
  if (planar != PLANARCONFIG_CONTIG && samples > 1) throw InputError("TIFF with separate colour planes");
  if (orientation != ORIENTATION_TOPLEFT) {
    throw InputError("TIFF stored turned or mirrored (orientation " + std::to_string(orientation) + "): only top-left first");
  }
  const bool inverted = photometric == PHOTOMETRIC_MINISWHITE;

  DecodedImage image;
  image.width = width;
  image.height = height;
  image.depth = bits;
  if (bits == 8) {
    image.rgba8.resize(std::size_t{width} * height * 4);
  } else {
    image.rgb16.resize(std::size_t{width} * height * 3);
  }
  const bool tiled = TIFFIsTiled(tiff.get()) != 0;
  // Strips span the full width, so for strips the inner loop below runs once per strip.
  uint32_t block_width = width, block_height = 0;
  if (tiled) {
    TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &block_width);
    TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &block_height);
  } else {
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &block_height);
    // A rows-per-strip larger than the image is clipped to its height.
    if (block_height > height) block_height = height;
  }
  if (block_width == 0 || block_height == 0) throw InputError("TIFF with empty strips or tiles");
  const tmsize_t block_bytes = tiled ? TIFFTileSize(tiff.get()) : TIFFStripSize(tiff.get());
  // The block buffer must hold a full block of samples so place_block stays inside it; a 256×256
  // tile of 3 samples at 16 bits needs 393216 bytes.
  const uint64_t needed = uint64_t{block_width} * block_height * samples * (bits / 8);
  if (block_bytes <= 0 || static_cast<uint64_t>(block_bytes) < needed) throw InputError("TIFF with inconsistent strips or tiles");
  std::vector<uint8_t> block(static_cast<std::size_t>(block_bytes));
  for (uint32_t y0 = 0; y0 < height; y0 += block_height) {
    for (uint32_t x0 = 0; x0 < width; x0 += block_width) {
      // The block's index is computed from its top-left corner in plane 0.
      const tmsize_t read = tiled ? TIFFReadEncodedTile(tiff.get(), TIFFComputeTile(tiff.get(), x0, y0, 0, 0), block.data(), block_bytes)
                                  : TIFFReadEncodedStrip(tiff.get(), TIFFComputeStrip(tiff.get(), y0, 0), block.data(), block_bytes);
      if (read < 0) throw InputError("TIFF data that cannot be read: " + tiff_message);
      // Edge blocks are clipped to the part inside the image.
      const uint32_t columns = std::min(block_width, width - x0);
      const uint32_t rows = std::min(block_height, height - y0);
      if (bits == 8) {
        place_block(image, block.data(), block_width, x0, y0, columns, rows, samples, grey, inverted);
      } else {
        // libtiff returns 16-bit samples in host order, so the buffer is read as uint16_t.
        place_block(image, reinterpret_cast<const uint16_t*>(block.data()), block_width, x0, y0, columns, rows, samples,
                    grey, inverted);
      }
    }
  }
  return image;
}

bool starts_with(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

ImageFormat sniff_format(std::span<const uint8_t> bytes) {
  // The PNG signature; JPEG is matched by its start-of-image marker followed by a marker prefix,
  // and TIFF by either byte order's header with 42.
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a})) return ImageFormat::png;
  if (starts_with(bytes, {0xff, 0xd8, 0xff})) return ImageFormat::jpeg;
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42})) return ImageFormat::tiff;
  return ImageFormat::unknown;
}

DecodedImage decode_image(std::span<const uint8_t> bytes) {
  switch (sniff_format(bytes)) {
    case ImageFormat::png:
      return decode_png(bytes);
    case ImageFormat::jpeg:
      return decode_jpeg(bytes);
    case ImageFormat::tiff:
      return decode_tiff(bytes);
    case ImageFormat::unknown:
      break;
  }
  // Unrecognised bytes leave the switch and reach this throw.
  throw InputError("not a PNG, JPEG or TIFF file");
}

}  // namespace cli
