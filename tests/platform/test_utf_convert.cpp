// Strict UTF-8 / UTF-16 conversion: round trips and every kind of invalid
// input that must be refused rather than replaced.
#include "platform/utf_convert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qhv {
namespace {

// Tables of labelled inputs drive the two strict converters: valid pairs are compared in both
// directions, and malformed input must throw a runtime_error with an exact text. The last test
// covers the repairing function, whose result goes back into the strict converter and must pass
// there.
struct ValidCase {
  const char* label;
  std::string utf8;
  std::u16string utf16;
};

TEST(UtfConvert, ValidTextsConvertBothWays) {
  // The embedded zero needs explicit lengths, because a string built from the bare literal would
  // end at the zero and test only "a".
  const ValidCase cases[] = {
      {"empty", "", u""},
      {"ascii", "EGLL Heathrow", u"EGLL Heathrow"},
      {"two-byte", "Z\xC3\xBCrich", u"Z\u00FCrich"},
      {"three-byte", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"last BMP before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"first after surrogates", "\xEE\x80\x80", u"\uE000"},
      {"four-byte", "\xF0\x9F\x9B\xAB", u"\U0001F6EB"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const ValidCase& c : cases) {
    EXPECT_EQ(utf8_to_wide(c.utf8), c.utf16) << c.label;
    EXPECT_EQ(wide_to_utf8(c.utf16), c.utf8) << c.label;
  }
}

TEST(UtfConvert, InvalidUtf8IsRefused) {
  // The cases sit at the edges of the ranges. F0 8F BF BF decodes to U+FFFF, one below the first
  // code point that needs four bytes; F4 90 80 80 decodes to 0x110000, one above the last; ED A0
  // 80 is U+D800, the first surrogate.
  const std::pair<const char*, std::string> cases[] = {
      {"bad continuation", "\xC3\x28"},
      {"lone continuation", "a\x80"},
      {"overlong two-byte", "\xC0\xAF"},
      {"overlong C1", "\xC1\xBF"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF"},
      {"encoded high surrogate", "\xED\xA0\x80"},
      {"encoded low surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"F5 lead", "\xF5\x80\x80\x80"},
      {"FF byte", "\xFF"},
      {"truncated two-byte", "ab\xC3"},
      {"truncated four-byte", "\xF0\x9F\x9B"},
  };
  for (const auto& [label, bytes] : cases) {
    try {
      utf8_to_wide(bytes);
      ADD_FAILURE() << label << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "utf8_to_wide: invalid UTF-8") << label;
    }
  }
}

TEST(UtfConvert, UnpairedSurrogatesAreRefused) {
  const std::pair<const char*, std::u16string> cases[] = {
      {"lone high at end", std::u16string(u"a") + char16_t(0xD83D)},
      {"high before a letter", std::u16string(1, char16_t(0xD83D)) + u"x"},
      {"lone low", std::u16string(1, char16_t(0xDE00))},
      {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}},
      {"two highs", std::u16string{char16_t(0xD83D), char16_t(0xD83D)}},
  };
  for (const auto& [label, units] : cases) {
    try {
      wide_to_utf8(units);
      ADD_FAILURE() << label << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "wide_to_utf8: invalid UTF-16") << label;
    }
  }
}

TEST(ValidUtf8, EveryByteThatBeginsNoValidSequenceBecomesOneReplacementCharacter) {
  struct Case {
    std::string text;
    std::string valid;
  };
  const std::string bad = "\xEF\xBF\xBD";
  // Replacement goes byte by byte, not once for a whole bad sequence: in E2 82 the lead lacks its
  // third byte and 82 cannot lead, so two characters come out. The literal "a\x80" "b" is split
  // because the hex escape would otherwise take in the b.
  const Case cases[] = {
      {"", ""},
      {"KLAX \xC3\xA9t\xC3\xA9", "KLAX \xC3\xA9t\xC3\xA9"},  // valid text stays as it is
      {"\xFF", bad},                                     // a byte that never leads
      {"a\x80" "b", "a" + bad + "b"},                   // a stray continuation byte
      {"\xE2\x82", bad + bad},                          // cut short
      {"\xC0\xAF", bad + bad},                          // an overlong form
      {"\xED\xA0\x80", bad + bad + bad},               // an encoded surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},    // above U+10FFFF
      {"\xF0\x9F\x9B\xAB", "\xF0\x9F\x9B\xAB"},  // four bytes, valid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gf_validUtf8(c.text), c.valid);
    EXPECT_NO_THROW(utf8_to_wide(gf_validUtf8(c.text)));
  }
}

}  // namespace
}  // namespace qhv
