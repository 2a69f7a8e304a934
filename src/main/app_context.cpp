/*
 * Assembles the host's AppContext from the build settings and the embedded assets, and refuses to
 * go on with a broken page. Every embedded asset must decompress, and together they must include
 * the page document, a script, a style sheet and a wasm engine module. The build's version must
 * also parse as a semantic version. The content security policy is then made from the page
 * script's hash and the update origins listed in the build settings.
 */
#include "app_context.h"

#include <sstream>
#include <stdexcept>

#include "assets/embedded_assets.h"
#include "build_settings.h"
#include "content_policy.h"
#include "update/semantic_version.h"

namespace maculon {
namespace {

// Splits on any run of whitespace, so "a  b\tc" gives {"a", "b", "c"}, and an empty or blank text
// gives no words.
std::vector<std::string> split_on_spaces(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

void check_page_assets(const AssetTable& assets) {
  bool has_document = false, has_script = false, has_style = false, has_engine = false;
  for (const EmbeddedAsset& asset : assets.entries()) {
    if (!brotli_decompress(asset.compressed)) {
      throw std::runtime_error("embedded asset " + std::string(asset.path) + " does not decompress");
    }
    const std::string type = content_type_for(asset.path);
    has_document |= asset.path == "/index.html";
    has_script |= type == "text/javascript";
    has_style |= type == "text/css";
    has_engine |= type == "application/wasm";
  }
  // Kinds are recognised by content type, so any .js or .mjs asset satisfies the script check.
  if (!(has_document && has_script && has_style && has_engine)) {
    throw std::runtime_error("the embedded page lacks its document, script, style sheet or engine module");
  }
}

decltype(AppIdentity::version_number) version_number(const std::string& version) {
  const std::optional<SemanticVersion> parsed = parse_semantic_version(version);
  if (!parsed) throw std::runtime_error("the build's version " + version + " is not a semantic version");
  return {static_cast<unsigned>(parsed->major), static_cast<unsigned>(parsed->minor),
          static_cast<unsigned>(parsed->patch)};
}

}  // namespace

AppContext build_app_context() {
  const std::string version(build_settings().version);
  AssetTable assets(embedded_assets());
  check_page_assets(assets);
  // The same vector feeds the policy and is then moved into the context, so the policy and
  // script_hashes name the same hash.
  std::vector<std::string> script_hashes{std::string(embedded_page_script_hash())};
  std::string policy = content_security_policy(script_hashes, split_on_spaces(std::string(build_settings().update_origins)));
  return AppContext{
      .identity = {"Maculon", version, version_number(version), "com.fernhollow.maculon"},
      .window = {"main", "Maculon", "index.html", 1440, 960, 960, 700},
      .assets = assets,
      .script_hashes = std::move(script_hashes),
      .content_security_policy = std::move(policy),
  };
}

}  // namespace maculon
