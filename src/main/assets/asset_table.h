// The page assets compiled into the program, and how a request path is answered from them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace maculon {

// One asset as the build embeds it: its path (with a leading "/") and its Brotli-compressed bytes.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const uint8_t> compressed;
};

// An asset ready to be served.
struct ServedAsset {
  std::string path;
  std::string content_type;
  std::string bytes;
  bool is_page_document;  // answers carry the content security policy
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // The entry that answers a request path: the path itself, then with ".html", then with
  // "/index.html" appended, and finally the page document "/index.html". Null when even that is absent.
  // Paths are only ever looked up in the table, never on the file system.
  const EmbeddedAsset* resolve(std::string_view request_path) const;

  // The decompressed asset with its content type, or nothing when the path resolves to no entry or
  // the entry does not decompress.
  std::optional<ServedAsset> serve(std::string_view request_path) const;

  std::span<const EmbeddedAsset> entries() const { return assets_; }

 private:
  const EmbeddedAsset* find(std::string_view path) const;

  std::span<const EmbeddedAsset> assets_;
};

// Content type by file kind: the page document, module script, style sheet and engine module.
std::string content_type_for(std::string_view path);

// Brotli decompression of one embedded asset; nothing when the bytes are not a valid stream.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed);

}  // namespace maculon
