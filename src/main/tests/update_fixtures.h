// Keys, certificates and signatures for the update tests: made by Debian's minisign and openssl into
// the folder MACULON_UPDATE_FIXTURES when the build is configured (make_update_fixtures.sh).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/base64.h"

namespace maculon::test {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(MACULON_UPDATE_FIXTURES) / name;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  const std::string text = read_text(path);
  return {text.begin(), text.end()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

inline std::string base64(const std::string& bytes) {
  return encode_base64({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The Base64 public key of the key pair `key` ("release" or "other"), as the build setting holds it.
inline std::string public_key(const std::string& key) { return read_text(fixture(key + ".pub.base64")); }

enum class SignatureForm { kPrehashed, kPlain };

// Signs `file` with minisign and the secret key of `key`; the signature file's Base64, as a feed holds it.
inline std::string sign(const std::filesystem::path& file, const std::string& key,
                        SignatureForm form = SignatureForm::kPrehashed,
                        const std::string& trusted_comment = "timestamp:1700000000\tfile:package") {
#ifdef _WIN32
  // Minisign does not run under Wine: the one test message was signed when the build was configured.
  if (read_text(file) != read_text(fixture("message.bin")) || trusted_comment != "timestamp:1700000000\tfile:package") {
    throw std::runtime_error("no signature was made for " + file.string());
  }
  return base64(read_text(fixture(key + (form == SignatureForm::kPlain ? ".plain" : ".prehashed") + ".minisig")));
#else
  const std::filesystem::path signature = file.string() + ".minisig";
  const std::string command = std::string(MINISIGN) + " -S" + (form == SignatureForm::kPlain ? " -l" : "") +
                              " -s '" + fixture(key + ".key").string() + "' -m '" + file.string() + "' -x '" +
                              signature.string() + "' -t '" + trusted_comment + "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign failed: " + command);
  return base64(read_text(signature));
#endif
}

}  // namespace maculon::test
