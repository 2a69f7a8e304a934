// Any bytes as a request path under the application's origin: answered from the asset table (the page
// document when nothing else matches) and never from anywhere else.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.h"

namespace {

std::vector<uint8_t> compressed(std::string_view text) {
  std::vector<uint8_t> bytes(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = bytes.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, bytes.data());
  bytes.resize(size);
  return bytes;
}

struct Table {
  std::vector<uint8_t> document = compressed("<!doctype html><div id=root></div>");
  std::vector<uint8_t> script = compressed("export {};");
  std::vector<uint8_t> manual = compressed("<p>manual</p>");
  std::vector<maculon::EmbeddedAsset> entries{{"/index.html", document},
                                              {"/assets/index-1a2b3c4d.js", script},
                                              {"/help/index.html", manual}};
  maculon::AssetTable assets{entries};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Table table;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::optional<maculon::ServedAsset> served = table.assets.serve(path);
  if (!served) std::abort();  // the page document answers every path the table lacks
  bool from_table = false;
  for (const maculon::EmbeddedAsset& entry : table.entries) from_table |= served->path == entry.path;
  if (!from_table || served->is_page_document != served->path.ends_with(".html")) std::abort();
  return 0;
}
