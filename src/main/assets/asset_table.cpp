/*
 * Answers page requests from the embedded asset table. A request path is resolved to one entry by
 * a linear search, and serve decodes that entry and labels it with a content type chosen by
 * suffix.
 */
#include "assets/asset_table.h"

namespace maculon {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  for (const EmbeddedAsset& asset : assets_) {
    // The first entry with an exactly equal path wins, so a duplicated path hides its later
    // copies.
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

const EmbeddedAsset* AssetTable::resolve(std::string_view request_path) const {
  if (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
  std::string path = "/";
  path += request_path.empty() ? "index.html" : request_path;
  // For "/docs" the candidates are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  // Both "" and "/" become "/index.html", so any unknown path falls back to the page document.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedAsset* asset = find(candidate)) return asset;
  }
  return nullptr;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view request_path) const {
  const EmbeddedAsset* asset = resolve(request_path);
  if (asset == nullptr) return std::nullopt;
  std::optional<std::string> bytes = decode_embedded_asset(asset->stored);
  if (!bytes) return std::nullopt;
  return ServedAsset{std::string(asset->path), content_type_for(asset->path), std::move(*bytes),
                     ends_with(asset->path, ".html")};
}

std::string content_type_for(std::string_view path) {
  // Suffixes are compared case-sensitively, so "X.HTML" is served as application/octet-stream.
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".wasm")) return "application/wasm";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  if (ends_with(path, ".png")) return "image/png";
  return "application/octet-stream";
}

}  // namespace maculon
