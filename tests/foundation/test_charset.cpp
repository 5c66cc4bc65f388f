// Charset detection from a file's first bytes: marks, UTF-16 without mark,
// odd lengths, the UTF-8 validity rule and a character cut at byte 4096.
#include "foundation/charset.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/testsupport.h"

namespace qhv {
namespace {

// Runs charset detection on real files: each row's bytes go into a file of their own in a
// temporary folder, and the result is compared with the expected charset. The label only serves
// the failure message. The remaining tests cover paths that cannot be read as a file and the
// lookup of a charset's name, which throws for an unknown code.
struct DetectCase {
  const char* label;
  std::string bytes;
  Charset expected;
};

TEST(Charset, DetectedFromTheFirstBytes) {
  // With 4095 letters in front, the lead byte C3 is byte 4096 and its continuation A9 lies beyond
  // the probe, so the cut character counts as invalid and gives ANSI. With 4094 letters the same
  // character just fits.
  const std::string ascii4095(4095, 'a');
  // Without a mark, the side of the zero bytes decides: 41 00 is little endian, 00 41 big endian,
  // and an odd last byte does not change that. Text that is not UTF-16 is UTF-8 unless a sequence
  // is invalid, so plain ASCII and the empty file count as UTF-8 too. The explicit lengths keep
  // zero bytes, at which a bare literal would end.
  const DetectCase cases[] = {
      {"empty file", "", Charset::UTF8_without_BOM},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", Charset::UTF8_with_BOM},
      {"UTF-8 mark and text", "\xEF\xBB\xBF[fltsim.0]\r\n", Charset::UTF8_with_BOM},
      {"UTF-16 LE mark", "\xFF\xFE[\0f\0", Charset::Unicode},
      {"UTF-16 BE mark", "\xFE\xFF\0[\0f", Charset::Unicode_big_endian},
      {"LE mark alone", "\xFF\xFE", Charset::Unicode},
      {"LE Latin without mark", std::string("[\0f\0", 4), Charset::Unicode},
      {"BE Latin without mark", std::string("\0[\0f", 4), Charset::Unicode_big_endian},
      {"two bytes 41 00", std::string("A\0", 2), Charset::Unicode},
      {"two bytes 00 41", std::string("\0A", 2), Charset::Unicode_big_endian},
      {"odd length LE", std::string("A\0B", 3), Charset::Unicode},
      {"odd length BE", std::string("\0AB", 3), Charset::Unicode_big_endian},
      {"one zero in four is not UTF-16", std::string("A\0BC", 4), Charset::UTF8_without_BOM},
      {"one byte", "A", Charset::UTF8_without_BOM},
      {"one Latin-1 byte", "\xE9", Charset::ANSI},
      {"ASCII", "title=Airbus A320\r\n", Charset::UTF8_without_BOM},
      {"UTF-8 accents", "atc_airline=Z\xC3\xBCrich\n", Charset::UTF8_without_BOM},
      {"Latin-1 accents", "atc_airline=Z\xFCrich\n", Charset::ANSI},
      {"encoded surrogate passes", "ab\xED\xA0\x80", Charset::UTF8_without_BOM},
      {"overlong after E0", "ab\xE0\x80\x80", Charset::ANSI},
      {"overlong C0", "ab\xC0\x80", Charset::ANSI},
      {"above U+10FFFF", "ab\xF4\x90\x80\x80", Charset::ANSI},
      {"F5 lead", "ab\xF5\x80\x80\x80", Charset::ANSI},
      {"bad continuation", "ab\xC3\x28", Charset::ANSI},
      {"truncated at end of file", "ab\xE2\x82", Charset::ANSI},
      {"character ends at byte 4096", std::string(4094, 'a') + "\xC3\xA9", Charset::UTF8_without_BOM},
      {"character cut at byte 4096", ascii4095 + "\xC3\xA9", Charset::ANSI},
      {"invalid byte after the probe", std::string(4096, 'a') + "\xFF", Charset::UTF8_without_BOM},
  };
  test::TempDir dir;
  int n = 0;
  for (const DetectCase& c : cases) {
    const auto path = dir / ("case" + std::to_string(n++) + ".cfg");
    test::writeFile(path, c.bytes);
    EXPECT_EQ(gf_detectCharset(path), c.expected) << c.label;
  }
}

TEST(Charset, WhatCannotBeOpenedIsNoneFound) {
  test::TempDir dir;
  EXPECT_EQ(gf_detectCharset(dir / "absent.cfg"), Charset::none_found);
  // The folder itself exists, yet gives the same result as an absent file.
  EXPECT_EQ(gf_detectCharset(dir.path()), Charset::none_found);
}

TEST(Charset, NamesAndUnknownCode) {
  const std::pair<Charset, const char*> names[] = {
      {Charset::ANSI, "ANSI"},
      {Charset::Unicode, "Unicode"},
      {Charset::Unicode_big_endian, "Unicode_big_endian"},
      {Charset::UTF8_with_BOM, "UTF8_with_BOM"},
      {Charset::UTF8_without_BOM, "UTF8_without_BOM"},
      {Charset::none_found, "none_found"},
  };
  for (const auto& [charset, name] : names) EXPECT_EQ(gf_charsetName(charset), name);
  try {
    // The cast yields a code that has no entry among the names. The message is compared exactly,
    // so rewording it breaks this test.
    gf_charsetName(static_cast<Charset>(6));
    ADD_FAILURE() << "code 6 has a name";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
}

}  // namespace
}  // namespace qhv
