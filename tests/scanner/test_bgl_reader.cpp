// The checked BGL reader: little-endian values, reads and windows that end
// exactly at the end and one byte past it, positions near the top of the
// address range, and error texts that name the window and the file offset;
// and the Windows-1252 names it hands on as UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "scanner/bgl_reader.h"
#include "foundation/windows1252_text.h"

namespace qhv {
namespace {

const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB};

std::string lf_errorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const BglFormatError& e) {
    return e.what();
  }
  return "no error";
}

TEST(BglReader, ReadsLittleEndianValues) {
  BglReader r(bytes);
  EXPECT_EQ(r.u16At(0), 0x0201);
  EXPECT_EQ(r.u32At(0), 0x04030201u);
  EXPECT_EQ(r.u32At(1), 0x00040302u);
  EXPECT_FLOAT_EQ(r.f32At(4), 1.0f);
  EXPECT_EQ(r.u8At(9), 0xBB);
  EXPECT_EQ(r.u32(), 0x04030201u);
  EXPECT_FLOAT_EQ(r.f32(), 1.0f);
  EXPECT_EQ(r.u16(), 0xBBAA);
  EXPECT_TRUE(r.atEnd());
}

TEST(BglReader, RefusesEveryReadPastItsEnd) {
  const BglReader r(bytes);
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  EXPECT_NO_THROW(r.u16At(8));
  EXPECT_NO_THROW(r.bytesAt(10, 0));
  EXPECT_NO_THROW(r.window(10, 0, "empty"));
  struct Case {
    const char* what;
    std::function<void()> read;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"u32 one byte short", [&] { r.u32At(7); },
       "BGL file at file offset 0x0 (10 bytes): 4 bytes at +7 run past its end"},
      {"u16 at the end", [&] { r.u16At(10); }, "2 bytes at +10 run past its end"},
      {"u8 past the end", [&] { r.u8At(11); }, "1 bytes at +11 run past its end"},
      {"bytes wrapping around", [&] { r.bytesAt(2, huge); }, "run past its end"},
      {"position near the top", [&] { r.u32At(huge - 1); }, "run past its end"},
      {"window one byte too long", [&] { r.window(4, 7, "record"); },
       "record at file offset 0x4 claims 7 bytes, past the end of its BGL file at file offset 0x0 (10 bytes, ending at "
       "file offset 0xa)"},
      {"window wrapping around", [&] { r.window(huge, 2, "record"); }, "claims 2 bytes"},
      {"cursor read at the end",
       [&] {
         BglReader c(bytes);
         c.skip(8);
         c.u32();
       },
       "4 bytes at +8 run past its end"},
      {"seek past the end",
       [&] {
         BglReader c(bytes);
         c.seek(11);
       },
       "0 bytes at +11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = lf_errorOf(c.read);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(BglReader, WindowsAreBoundedAndNamedByFileOffset) {
  const BglReader file(bytes);
  const BglReader record = file.window(2, 6, "airport record");
  EXPECT_EQ(record.fileOffset(), 2u);
  EXPECT_EQ(record.size(), 6u);
  EXPECT_EQ(record.u16At(0), 0x0403);
  const BglReader sub = record.window(4, 2, "subrecord");
  EXPECT_EQ(sub.fileOffset(), 6u);
  EXPECT_EQ(sub.u16At(0), 0x3F80);
  // The file goes on, the window does not.
  EXPECT_EQ(lf_errorOf([&] { sub.u8At(2); }), "subrecord at file offset 0x6 (2 bytes): 1 bytes at +2 run past its end");
  EXPECT_EQ(lf_errorOf([&] { record.window(4, 3, "subrecord"); }),
            "subrecord at file offset 0x6 claims 3 bytes, past the end of its airport record at file offset 0x2 (6 "
            "bytes, ending at file offset 0x8)");
}

TEST(Windows1252Text, ConvertsToUtf8AndKeepsUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"Heathrow", "Heathrow"},
      {"aviaci\xF3n", "aviaci\xC3\xB3n"},
      {"aviaci\xC3\xB3n", "aviaci\xC3\xB3n"},  // already UTF-8
      {"\x80 \x96 \x9F \xFF", "\xE2\x82\xAC \xE2\x80\x93 \xC5\xB8 \xC3\xBF"},
      {"a\x81z", "a\xEF\xBF\xBDz"},  // undefined in the code page
      {"Caf\xE9", "Caf\xC3\xA9"},    // not mistaken for cut UTF-8
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_utf8OrWindows1252(c.in), c.out) << c.in;
  // Only a text cut at its field's length may end inside a UTF-8 character.
  EXPECT_EQ(gf_utf8OrWindows1252("ab\xE2\x80", true), "ab");
  EXPECT_EQ(gf_utf8OrWindows1252("\xC3\xB3 ab\xC3", true), "\xC3\xB3 ab");
  EXPECT_EQ(gf_utf8OrWindows1252("Caf\xE9", true), "Caf\xC3\xA9");  // a lone byte after ASCII
  EXPECT_EQ(gf_utf8OrWindows1252("Caf\xFF", true), "Caf\xC3\xBF");
  EXPECT_EQ(gf_windows1252ToUtf8("\xC3\xB3"), "\xC3\x83\xC2\xB3");
}

}  // namespace
}  // namespace qhv
