/*
 * Checks encode_base64 and decode_base64 against standard vectors, and checks that decoding
 * returns an empty optional for any text that is not the single canonical encoding of some bytes.
 */
#include "update/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace maculon {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe?", "//4/"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encode_base64(bytes_of(plain)), encoded) << plain;
    EXPECT_EQ(decode_base64(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, RefusesTextsThatAreNotACanonicalEncoding) {
  // Missing padding, whitespace, the URL-safe characters and padding mid-text are refused. "Zh=="
  // and "Zm9=" set unused low bits in the last character, so their bytes would equal those of
  // "Zg==" and "Zm8=".
  for (const char* text : {"Zg", "Zg=", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_", "Zh==", "Zm9=", "Z===", "====", "Zg==Zg=="}) {
    EXPECT_FALSE(decode_base64(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace maculon
