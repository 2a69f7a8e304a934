/*
 * Provides the BLAKE2b-512 digest and Ed25519 verification through libgcrypt. Both start the
 * library once per process through start_gcrypt before using it. Verification passes the key, the
 * signature and the message to gcry_pk_verify as S-expressions made by build, each released when
 * its Expression goes out of scope.
 */
#include <gcrypt.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "update/signature_primitives.h"
#include "update/update_error.h"

namespace maculon {
namespace {

void start_gcrypt() {
  static std::once_flag started;
  static bool ready = false;
  // call_once runs the check only on the first call; later calls see the stored outcome, so a
  // library that failed to start fails every call.
  std::call_once(started, [] {
    ready = gcry_check_version(GCRYPT_VERSION) != nullptr;
    if (ready) gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
  if (!ready) throw UpdateError("the signature library cannot start");
}

using Expression = std::unique_ptr<gcry_sexp, decltype(&gcry_sexp_release)>;

template <typename... Values>
Expression build(const char* format, Values... values) {
  gcry_sexp_t expression = nullptr;
  // Each %b in the format takes an int length followed by a pointer, which is why the lengths
  // precede the data below.
  if (gcry_sexp_build(&expression, nullptr, format, values...) != 0) {
    throw UpdateError("the signature library refused its input");
  }
  return Expression(expression, &gcry_sexp_release);
}

}  // namespace

struct Blake2b512::State {
  gcry_md_hd_t handle = nullptr;
  ~State() { gcry_md_close(handle); }
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
  start_gcrypt();
  if (gcry_md_open(&state_->handle, GCRY_MD_BLAKE2B_512, 0) != 0) throw UpdateError("the signature library cannot start");
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const uint8_t> piece) { gcry_md_write(state_->handle, piece.data(), piece.size()); }

std::array<uint8_t, 64> Blake2b512::finish() {
  std::array<uint8_t, 64> digest;
  // Returns the digest held by the handle, 64 bytes for this algorithm, which is copied out before
  // the handle can change.
  const unsigned char* result = gcry_md_read(state_->handle, GCRY_MD_BLAKE2B_512);
  std::copy_n(result, digest.size(), digest.begin());
  return digest;
}

bool ed25519_verify(std::span<const uint8_t, 64> signature, std::span<const uint8_t> message,
                    std::span<const uint8_t, 32> public_key) {
  start_gcrypt();
  // The message length goes to %b as an int, so longer messages cannot be described.
  if (message.size() > INT_MAX) throw UpdateError("the package is too large to verify");
  const Expression key = build("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32, public_key.data());
  // The 64-byte signature is its 32-byte r followed by its 32-byte s.
  const Expression value = build("(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32, signature.data() + 32);
  const Expression data = build("(data (flags eddsa) (hash-algo sha512) (value %b))",
                                static_cast<int>(message.size()), message.data());
  // Any nonzero code, for a wrong signature or for input the library rejects, counts as not
  // verified.
  return gcry_pk_verify(value.get(), data.get(), key.get()) == 0;
}

}  // namespace maculon
