// The page assets compiled into the program, and how a request path is answered from them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace maculon {

// One asset as the build embeds it: its path (with a leading "/") and its stored bytes, Brotli-compressed
// (plain in the Windows build, which has no Brotli decoder).
struct EmbeddedAsset {
  std::string_view path;
  std::span<const uint8_t> stored;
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

  // The decoded asset with its content type, or nothing when the path resolves to no entry or the
  // entry does not decode.
  std::optional<ServedAsset> serve(std::string_view request_path) const;

  std::span<const EmbeddedAsset> entries() const { return assets_; }

 private:
  const EmbeddedAsset* find(std::string_view path) const;

  std::span<const EmbeddedAsset> assets_;
};

// Content type by file kind: the page document, module script, style sheet and engine module.
std::string content_type_for(std::string_view path);

// The bytes an embedded asset stores, as served; nothing when they do not decode.
std::optional<std::string> decode_embedded_asset(std::span<const uint8_t> stored);

}  // namespace maculon
