// Decryption of encrypted data files: files made by mkenc's encryption come
// back byte for byte, with the chunk layout the reader expects, and every kind
// of damaged, cut or foreign file fails with its text and leaves no output.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/log.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Encrypts known bytes, decrypts them again and compares contents, sizes, leftover files and error
// texts. The two decrypting calls report the same failure differently: decryptStream throws, while
// gf_streamDecrypt returns false and writes the text to the log. The fixture therefore keeps a log
// open in its temporary folder for the length of each test, beside the plain, encrypted and
// decrypted files. The last test covers the parsing of the key text.
constexpr std::string_view testKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr std::string_view otherKeyHex = "f0e1d2c3b4a5968778695a4b3c2d1e0f00112233445566778899aabbccddeeff";

// n bytes of every value, so chunk boundaries fall on varied data.
std::string lf_plainBytes(std::size_t n) {
  std::string bytes(n, '\0');
  // The factor 7 makes each full run of 256 bytes hold all 256 values, and i / 256 shifts every
  // run by one. Byte 0 is 0, byte 256 is 1, and the second chunk starts at byte 4096 with 16, so
  // swapped or repeated chunks would show in the comparison.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's files or log.
// TearDown closes the log before dir is destroyed.
class DecryptTest : public ::testing::Test {
 protected:
  void SetUp() override { gf_openLogAt(dir / "Log.txt"); }
  void TearDown() override { gf_closeLog(); }

  // The encrypted bytes of plain under keyHex.
  std::string encrypted(const std::string& plain, std::string_view keyHex = testKeyHex) {
    // The encryption works on paths, so the text passes through two files that each call
    // overwrites. Returning the bytes lets a test keep several encrypted versions at once.
    writeFile(dir / "plain.xml", plain);
    gf_encryptStream(gf_parseDataFileKey(keyHex), (dir / "plain.xml").string(), (dir / "made.enc").string());
    return readFile(dir / "made.enc");
  }

  std::string logText() {
    // Flushing first brings lines that are still buffered into the file before it is read.
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }

  TempDir dir;
  const DataFileKey key = gf_parseDataFileKey(testKeyHex);
};

TEST_F(DecryptTest, RoundTripKeepsEveryByteInTheChunkLayout) {
  struct Case {
    std::size_t plainBytes;
    std::size_t encryptedBytes;  // 24-byte header, 4113 per full chunk, 17 more than the rest for the last one
  };
  // The sizes sit around the chunk border of 4096 plain bytes. Empty input still gets one chunk of
  // 17 bytes, 4096 bytes fit one full chunk with no empty one after it, and 4097 bytes need a
  // second chunk of 1 + 17 = 18.
  const Case cases[] = {
      {0, 24 + 17},
      {1, 24 + 18},
      {4095, 24 + 4112},
      {4096, 24 + 4113},
      {4097, 24 + 4113 + 18},
      {3 * 4096 + 5, 24 + 3 * 4113 + 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plainBytes);
    const std::string plain = lf_plainBytes(c.plainBytes);
    writeFile(dir / "data.enc", encrypted(plain));
    EXPECT_EQ(std::filesystem::file_size(dir / "data.enc"), c.encryptedBytes);
    ASSERT_TRUE(gf_streamDecrypt(dir / "data.enc", dir / "data.xml", key));
    EXPECT_EQ(readFile(dir / "data.xml"), plain);
  }
}

TEST_F(DecryptTest, DamagedCutAndForeignFilesFailAndLeaveNoOutput) {
  // One stream ends in a full chunk and the other in a short one of 18 bytes, because surplus
  // bytes have to be noticed after either kind.
  const std::string oneChunk = encrypted(lf_plainBytes(4096));
  const std::string twoChunks = encrypted(lf_plainBytes(4097));
  const std::string foreign = encrypted(lf_plainBytes(4097), otherKeyHex);
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* error;
  };
  // The lambdas build the bytes when the loop calls them, each changing a copy. Index 24 + 100
  // lies in the first chunk, just past the header. The cut after 24 + 4113 bytes leaves an intact
  // first chunk, which must still fail because the final one is gone. Only a file shorter than the
  // 24-byte header gets the other error text.
  const Case cases[] = {
      {"one byte of a chunk changed", [&] { auto b = twoChunks; b[24 + 100] ^= 0x01; return b; }, "Decryption failed"},
      {"one byte of the header changed", [&] { auto b = twoChunks; b[3] ^= 0x80; return b; }, "Decryption failed"},
      {"encrypted with another key", [&] { return foreign; }, "Decryption failed"},
      {"cut after the first chunk", [&] { return twoChunks.substr(0, 24 + 4113); }, "Decryption failed"},
      {"cut inside the final chunk", [&] { return twoChunks.substr(0, twoChunks.size() - 5); }, "Decryption failed"},
      {"header without chunks", [&] { return twoChunks.substr(0, 24); }, "Decryption failed"},
      {"bytes after a short final chunk", [&] { return twoChunks + "x"; }, "Decryption failed"},
      {"bytes after a full final chunk", [&] { return oneChunk + "x"; }, "Decryption failed"},
      {"a second stream after the first", [&] { return oneChunk + twoChunks; }, "Decryption failed"},
      {"header of 23 bytes", [&] { return twoChunks.substr(0, 23); }, "Invalid header or key"},
      {"empty file", [] { return std::string(); }, "Invalid header or key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "data.enc", c.bytes());

    // An output file is put there beforehand, so its absence afterwards proves that a failure
    // removes it and not merely that none was written.
    writeFile(dir / "data.xml", "stale output");
    try {
      decryptStream(key, (dir / "data.enc").string(), (dir / "data.xml").string());
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "data.xml"));

    // The throwing call has removed the file, so it is written again for the second call.
    writeFile(dir / "data.xml", "stale output");
    EXPECT_FALSE(gf_streamDecrypt(dir / "data.enc", dir / "data.xml", key));
    EXPECT_FALSE(std::filesystem::exists(dir / "data.xml"));
    EXPECT_NE(logText().find(std::string("\ngf_streamDecrypt exception: ") + c.error + "\n"), std::string::npos);
  }
}

TEST_F(DecryptTest, UnopenableFilesNameTheirPath) {
  // This input is valid, so the second case can fail only on its output, whose folder is never
  // created.
  writeFile(dir / "data.enc", encrypted("<x/>"));
  const auto missingInput = (dir / "missing.enc").string();
  const auto unwritableOutput = (dir / "no-such-folder" / "data.xml").string();
  struct Case {
    std::string input;
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {missingInput, (dir / "data.xml").string(), "Could not open input file: " + missingInput},
      {(dir / "data.enc").string(), unwritableOutput, "Could not open output file: " + unwritableOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      decryptStream(key, c.input, c.output);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(c.output));
    EXPECT_FALSE(gf_streamDecrypt(c.input, c.output, key));
    EXPECT_NE(logText().find("gf_streamDecrypt exception: " + c.error + "\n"), std::string::npos);
  }
}

TEST_F(DecryptTest, KeyHexTextMustBeExactly32Bytes) {
  // Index 31 is the last byte, read from the final two digits.
  EXPECT_EQ(gf_parseDataFileKey(testKeyHex)[31], 0x1f);
  const DataFileKey upper = gf_parseDataFileKey("F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(upper, gf_parseDataFileKey(otherKeyHex));
  EXPECT_NO_THROW(gf_parseDataFileKey(defaultDataFileKeyHex));

  const std::string good(testKeyHex);
  // The texts of 62 and 66 digits would make 31 and 33 whole bytes, and those of 63 and 65 end in
  // half a byte. The last three have the right length of 64 but contain a character that is not a
  // hex digit.
  const std::string bad[] = {
      "",
      good.substr(0, 63),
      good.substr(0, 62),
      good + "0",
      good + "00",
      good.substr(0, 63) + "g",
      " " + good.substr(1),
      good.substr(0, 30) + ":" + good.substr(31),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    try {
      gf_parseDataFileKey(text);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      // The message must not repeat the key text, which would carry a mistyped key into logs. An
      // empty text is found in any string, so it is left out of this check.
      if (!text.empty()) {
        EXPECT_EQ(std::string(error.what()).find(text), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace qhv
