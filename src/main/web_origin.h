// Origins of web addresses, as the window compares them: the page's own against where a document
// comes from or a navigation goes.
#pragma once
#include <string>
#include <string_view>

namespace maculon {

// The origin of `uri`: "scheme://host[:port]" with scheme and host in lower case, for addresses with
// an authority; for "blob:" addresses the origin of the document the blob belongs to; empty for
// everything else (no scheme, no host, "file:", "data:", "about:").
std::string origin_of(std::string_view uri);

}  // namespace maculon
