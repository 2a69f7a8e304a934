// Any bytes as a minisign signature file (and as a public-key file), given Base64-encoded as a feed and
// a build setting hold them: verified or refused with an UpdateError, and nothing else.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "update/minisign.h"
#include "update/update_error.h"

namespace {

std::string base64(const uint8_t* data, size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// A fixed key whose id the seed signatures carry: "Ed", the key id 0102030405060708, 32 key bytes.
const maculon::MinisignPublicKey& key() {
  static const maculon::MinisignPublicKey key = [] {
    const std::string line = "Ed" + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + std::string(32, '\x2a');
    const std::string file = "untrusted comment: minisign public key 0807060504030201\n" +
                             base64(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";
    return maculon::parse_minisign_public_key(base64(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string encoded = base64(data, size);
  const uint8_t message[] = "the package";
  try {
    maculon::verify_minisign(message, encoded, key());
  } catch (const maculon::UpdateError&) {
  }
  try {
    maculon::parse_minisign_public_key(encoded);
  } catch (const maculon::UpdateError&) {
  }
  return 0;
}
