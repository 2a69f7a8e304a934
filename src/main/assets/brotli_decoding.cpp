/*
 * Decodes a Brotli stream into a string through the streaming decoder, 64 KiB of output at a time.
 */
#include "assets/brotli_decoding.h"

#include <brotli/decode.h>

#include "assets/asset_table.h"

namespace maculon {

std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::string output;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t chunk[1 << 16];
  // Loops only while the decoder asks for more output room; truncated input stops it with a
  // needs-more-input result, which is then refused.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof chunk;
    uint8_t* next_out = chunk;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    output.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  // Input left over after a finished stream also counts as failure, so trailing bytes are not
  // ignored.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return output;
}

std::optional<std::string> decode_embedded_asset(std::span<const uint8_t> stored) { return brotli_decompress(stored); }

}  // namespace maculon
