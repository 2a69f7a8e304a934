/*
 * Checks how an asset table maps request paths onto a fixed set of embedded files, and what it
 * serves for them. A fixture builds six assets in the form the build embeds them, which is raw
 * bytes on Windows and Brotli-compressed elsewhere. Tests cover the order of path fallbacks, the
 * case where even the page document is missing, and the content type, bytes and page-document flag
 * of served assets. On the compressed build they also check that damaged data is not served.
 */
#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <brotli/encode.h>

#include "assets/brotli_decoding.h"
#endif

namespace maculon {
namespace {

#ifdef _WIN32
// The bytes of an asset as the build embeds them: plain in the Windows build, else Brotli-compressed.
std::vector<uint8_t> as_embedded(const std::string& text) { return {text.begin(), text.end()}; }
#else
// Sizes the buffer for the worst case, then shrinks it to the length the encoder reports.
std::vector<uint8_t> as_embedded(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<uint8_t> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}
#endif

class AssetTableTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> document = as_embedded("<!doctype html>");
  std::vector<uint8_t> script = as_embedded("console.log(1)");
  std::vector<uint8_t> style = as_embedded("body{}");
  std::vector<uint8_t> engine = as_embedded("\0asm");
  std::vector<uint8_t> guide = as_embedded("guide");
  std::vector<uint8_t> notes = as_embedded("notes");
  // Declared after the byte vectors it points at and before the table built from it, since members
  // initialize in declaration order.
  std::vector<EmbeddedAsset> assets{
      {"/index.html", document},         {"/assets/index-AbCd1234.js", script},
      {"/assets/index-Ef567890.css", style}, {"/assets/maculon-engine-1a2b3c4d.wasm", engine},
      {"/guide/index.html", guide},      {"/notes.html", notes},
  };
  AssetTable table{assets};
};

// Cases run from exact matches to a leading slash added, then ".html", then "/index.html".
// Anything else, including deep links, dot segments, encoded dots, query strings and changed
// letter case, falls back to the page document.
TEST_F(AssetTableTest, ResolvesPathsWithTheFallbacksInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"/assets/index-AbCd1234.js", "/assets/index-AbCd1234.js"},
      {"/notes", "/notes.html"},               // ".html" appended
      {"/guide", "/guide/index.html"},         // "/index.html" appended
      {"/results/42", "/index.html"},          // deep link: the page document
      {"/../../etc/passwd", "/index.html"},    // never the file system
      {"/assets/%2e%2e/index.html", "/index.html"},
      {"/assets/index-AbCd1234.js?v=2", "/index.html"},
      {"/ASSETS/index-AbCd1234.js", "/index.html"},
  };
  for (const auto& [request, expected] : cases) {
    const EmbeddedAsset* asset = table.resolve(request);
    ASSERT_NE(asset, nullptr) << request;
    EXPECT_EQ(asset->path, expected) << request;
  }
}

TEST_F(AssetTableTest, FailsWhenEvenThePageDocumentIsMissing) {
  // Drops the first entry, "/index.html", which is the fallback for every unmatched path.
  const std::vector<EmbeddedAsset> without_document(assets.begin() + 1, assets.end());
  const AssetTable partial(without_document);
  EXPECT_EQ(partial.resolve("/somewhere"), nullptr);
  EXPECT_FALSE(partial.serve("/somewhere").has_value());
  // Paths that match by a fallback other than the page document still resolve.
  EXPECT_NE(partial.resolve("/notes"), nullptr);
}

TEST_F(AssetTableTest, ServesDecompressedBytesWithContentTypes) {
  struct Case {
    const char* request;
    const char* type;
    const char* bytes;
    bool page_document;
  };
  // Only the HTML documents, whether reached at "/" or at "/guide", are flagged as page documents;
  // scripts and styles are not.
  const Case cases[] = {
      {"/", "text/html", "<!doctype html>", true},
      {"/assets/index-AbCd1234.js", "text/javascript", "console.log(1)", false},
      {"/assets/index-Ef567890.css", "text/css", "body{}", false},
      {"/guide", "text/html", "guide", true},
  };
  for (const Case& c : cases) {
    const std::optional<ServedAsset> served = table.serve(c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
    EXPECT_EQ(served->bytes, c.bytes) << c.request;
    EXPECT_EQ(served->is_page_document, c.page_document) << c.request;
  }
  EXPECT_EQ(table.serve("/assets/maculon-engine-1a2b3c4d.wasm")->content_type, "application/wasm");
}

#ifndef _WIN32
TEST_F(AssetTableTest, CorruptAssetIsNotServed) {
  // Cutting the compressed stream in half makes decompression fail, so serving yields nothing
  // instead of partial bytes.
  std::vector<uint8_t> broken = document;
  broken.resize(broken.size() / 2);
  const std::vector<EmbeddedAsset> corrupt{{"/index.html", broken}};
  EXPECT_FALSE(AssetTable(corrupt).serve("/").has_value());
  EXPECT_FALSE(brotli_decompress(std::vector<uint8_t>{1, 2, 3, 4, 5}).has_value());
}
#endif

}  // namespace
}  // namespace maculon
