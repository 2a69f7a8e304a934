/*
 * Tests minisign signature checking against the release public key. The fixture writes a message
 * file and parses the key once. test::sign produces signatures in the prehashed or the plain form,
 * as Base64 of the whole signature file. edited and edit_decoded_line decode such a signature,
 * change a line or a decoded field, and re-encode it, which builds tampered signatures that must
 * be refused with UpdateError. verify_minisign checks bytes in memory and verify_minisign_file
 * checks a file, and both return the trusted comment on success.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/update_fixtures.h"
#include "update/base64.h"
#include "update/update_error.h"

namespace maculon {
namespace {

using test::SignatureForm;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    message_file = std::filesystem::path(::testing::TempDir()) / "minisign-message.bin";
    test::write_bytes(message_file, message_text);
  }
  void TearDown() override {
    std::filesystem::remove(message_file);
    // This overload of std::filesystem::remove returns false for a path that does not exist, so
    // TearDown works whether or not a signature file was made.
    std::filesystem::remove(message_file.string() + ".minisig");
  }

  std::span<const uint8_t> message() const {
    return {reinterpret_cast<const uint8_t*>(message_text.data()), message_text.size()};
  }

  // The lines of a signature file, edited, as Base64 again.
  static std::string edited(const std::string& base64_signature, const std::function<void(std::string&)>& edit) {
    // value() throws if the text is not Base64; here it only ever receives signatures the test
    // made itself.
    const std::vector<uint8_t> file = decode_base64(base64_signature).value();
    std::string text(file.begin(), file.end());
    edit(text);
    return test::base64(text);
  }

  // Replaces line `index` of a signature file by the Base64 of its decoded bytes after `edit`.
  static std::function<void(std::string&)> edit_decoded_line(size_t index, std::function<void(std::string&)> edit) {
    return [=](std::string& text) {
      size_t start = 0;
      // start moves past one newline per line skipped, so index 0 is the first line. The line is
      // then decoded, edited and written back re-encoded in the same place.
      for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      const std::vector<uint8_t> bytes = decode_base64(line).value();
      std::string decoded(bytes.begin(), bytes.end());
      edit(decoded);
      text.replace(start, end - start, test::base64(decoded));
    };
  }

  // The message is 16 bytes of text plus 4000 filler bytes, 4016 in all.
  const std::string message_text = "the new program\n" + std::string(4000, 'p');
  std::filesystem::path message_file;
  // Parsing happens as the fixture is built, so every test uses the same key.
  const MinisignPublicKey release_key = parse_minisign_public_key(test::public_key("release"));
};

TEST_F(MinisignTest, AcceptsBothFormsMadeByMinisignWithTheReleaseKey) {
  for (const SignatureForm form : {SignatureForm::kPrehashed, SignatureForm::kPlain}) {
    const std::string signature = test::sign(message_file, "release", form);
    EXPECT_NO_THROW(verify_minisign(message(), signature, release_key));
    // A signature followed by one more newline must still verify.
    EXPECT_NO_THROW(verify_minisign(message(), signature + "\n", release_key));  // as a text file would end
  }
}

TEST_F(MinisignTest, VerifiesAFileInBothFormsAndReturnsTheTrustedComment) {
#ifdef _WIN32
  GTEST_SKIP() << "signing a file at test time needs minisign, which does not run under Wine";
#endif
  // 3 << 20 is 3145728, so the file holds 3145731 bytes.
  const std::string big_text = std::string(3 << 20, 'q') + "end";  // more than one piece of reading
  const std::filesystem::path big_file = message_file.string() + ".big";
  test::write_bytes(big_file, big_text);
  for (const SignatureForm form : {SignatureForm::kPrehashed, SignatureForm::kPlain}) {
    const std::string signature = test::sign(big_file, "release", form, "version:0.3.0");
    // The last argument bounds how many bytes may be read; passing exactly the file size is
    // accepted.
    EXPECT_EQ(verify_minisign_file(big_file, signature, release_key, big_text.size()), "version:0.3.0");
    EXPECT_EQ(verify_minisign({reinterpret_cast<const uint8_t*>(big_text.data()), big_text.size()}, signature,
                              release_key),
              "version:0.3.0");
    // The first call checks a file whose bytes do not match the signature. The second names a file
    // that does not exist, which must also raise UpdateError rather than another exception.
    EXPECT_THROW(verify_minisign_file(message_file, signature, release_key, big_text.size()), UpdateError);
    EXPECT_THROW(verify_minisign_file(big_file.string() + ".missing", signature, release_key, big_text.size()),
                 UpdateError);
  }
  // The plain form signs the message itself, which must then fit in memory.
  const std::string plain = test::sign(big_file, "release", SignatureForm::kPlain, "version:0.3.0");
  // A bound one byte short of the file makes the plain form fail, because its check needs the
  // whole message in memory.
  EXPECT_THROW(verify_minisign_file(big_file, plain, release_key, big_text.size() - 1), UpdateError);
  std::filesystem::remove(big_file);
  std::filesystem::remove(big_file.string() + ".minisig");
}

TEST_F(MinisignTest, RefusesAnotherKeysSignatureAChangedMessageAndAChangedTrustedComment) {
  for (const SignatureForm form : {SignatureForm::kPrehashed, SignatureForm::kPlain}) {
    const std::string theirs = test::sign(message_file, "other", form);
    EXPECT_THROW(verify_minisign(message(), theirs, release_key), UpdateError);

    const std::string ours = test::sign(message_file, "release", form);
    std::string changed = message_text;
    // Flipping the low bit of byte 100 must break the signature.
    changed[100] ^= 1;
    EXPECT_THROW(verify_minisign({reinterpret_cast<const uint8_t*>(changed.data()), changed.size()}, ours, release_key),
                 UpdateError);
    // Dropping the last byte must break it too.
    EXPECT_THROW(verify_minisign(message().first(message().size() - 1), ours, release_key), UpdateError);

    const std::string new_comment = edited(ours, [](std::string& text) {
      // The 20 is the length of "timestamp:1700000000"; the same-length value is swapped in, so
      // only the trusted comment changes, and the global signature must catch it.
      text.replace(text.find("timestamp:1700000000"), 20, "timestamp:1800000000");
    });
    EXPECT_THROW(verify_minisign(message(), new_comment, release_key), UpdateError);
  }
}

TEST_F(MinisignTest, RefusesAForeignKeyIdEvenWithAMatchingSignature) {
  // The release key's signature, relabelled with another key id: the key id alone must refuse it.
  const std::string ours = test::sign(message_file, "release");
  const std::string relabelled = edited(ours, edit_decoded_line(1, [](std::string& line) { line[2] ^= 0x55; }));
  EXPECT_THROW(verify_minisign(message(), relabelled, release_key), UpdateError);
  // Claiming the plain form for a prehashed signature does not match either.
  const std::string plain_claim = edited(ours, edit_decoded_line(1, [](std::string& line) { line[1] = 'd'; }));
  EXPECT_THROW(verify_minisign(message(), plain_claim, release_key), UpdateError);
  // An unknown algorithm byte must be refused like a mismatched one.
  const std::string unknown = edited(ours, edit_decoded_line(1, [](std::string& line) { line[1] = 'X'; }));
  EXPECT_THROW(verify_minisign(message(), unknown, release_key), UpdateError);
}

TEST_F(MinisignTest, RefusesSignaturesThatDoNotDecode) {
  const std::string ours = test::sign(message_file, "release");
  // The cases are empty text, non-Base64 text, a single line, a file cut before its trusted
  // comment, and a first line that no longer starts with "untrusted comment: " (19 bytes
  // replaced). They also include a signature line one byte short, a global signature line one byte
  // long, and Base64 cut in half.
  const std::string refused[] = {
      "",
      "not base64 at all!",
      test::base64("just one line\n"),
      edited(ours, [](std::string& text) { text.erase(text.rfind("trusted comment")); }),
      edited(ours, [](std::string& text) { text.replace(0, 19, "note: "); }),
      edited(ours, edit_decoded_line(1, [](std::string& line) { line.pop_back(); })),
      edited(ours, edit_decoded_line(3, [](std::string& line) { line += "x"; })),
      ours.substr(0, ours.size() / 2),
  };
  for (const std::string& signature : refused) {
    EXPECT_THROW(verify_minisign(message(), signature, release_key), UpdateError) << signature;
  }
}

TEST_F(MinisignTest, ReadsTheKeyIdAndRefusesKeysThatDoNotDecode) {
  const std::string key_file = test::read_text(test::fixture("release.pub"));
  // The hex id is taken from after the last space up to the first newline. The key line holds no
  // spaces, so that last space is on the comment line.
  const std::string named_id = key_file.substr(key_file.rfind(' ') + 1, key_file.find('\n') - key_file.rfind(' ') - 1);
  uint64_t id = 0;
  // Byte 7 is shifted in first and byte 0 last, so key_id[0] becomes the lowest byte; for example,
  // bytes 0x01 then 0x02 give 0x0201 in the low 16 bits.
  for (int i = 7; i >= 0; --i) id = id << 8 | release_key.key_id[static_cast<size_t>(i)];
  EXPECT_EQ(std::stoull(named_id, nullptr, 16), id);  // the comment names the id, little-endian in the key

  // The refused keys are empty text, non-Base64 text, a comment with no key line, a key line far
  // too short to hold a key, and the real key line without its comment line.
  for (const std::string& key : {std::string(""), std::string("%%%"), test::base64("untrusted comment: x\n"),
                                 test::base64("untrusted comment: x\nRWQ=\n"),
                                 test::base64(key_file.substr(key_file.find('\n') + 1))}) {
    EXPECT_THROW(parse_minisign_public_key(key), UpdateError) << key;
  }
}

}  // namespace
}  // namespace maculon
