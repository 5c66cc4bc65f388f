// Outside text on its way into the log: the printable-text filter, the echo
// cut, the log writer that keeps Log.txt UTF-8 whatever it is handed, and
// the rate-limited channel for messages that outside input produces.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/outside_text.h"
#include "foundation/rate_limited_log.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using test::readFile;
using test::TempDir;

// The texts are std::string and not plain pointers, so that a case can hold a NUL byte in its
// middle.
struct FilterCase {
  const char* name;
  std::string text;
  std::string shown;
};

// A well-formed control character gives one question mark for the whole character, so the two
// bytes of U+0085 become one. Malformed input gives one for each byte: the overlong E0 80 AF
// becomes three. A cut sequence does not swallow the valid letter after it.
TEST(OutsideText, KeepsPrintableUtf8AndReplacesControlsAndBrokenBytes) {
  const std::vector<FilterCase> cases = {
      {"printable ASCII", "UAL310 ,;:~", "UAL310 ,;:~"},
      {"line feed, tab, carriage return", "a\nb\tc\rd", "a?b?c?d"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a?b?"},
      {"two-byte letters", "D\xc3\xbcsseldorf", "D\xc3\xbcsseldorf"},
      {"C1 control U+0085", "a\xc2\x85z", "a?z"},
      {"no-break space U+00A0", "a\xc2\xa0z", "a\xc2\xa0z"},
      {"four-byte character", "\xf0\x9f\x9b\xab", "\xf0\x9f\x9b\xab"},
      {"lone bytes", "\xff\xfe", "??"},
      {"lone continuation", "\x80" "a", "?a"},
      {"overlong slash", "\xc0\xaf", "??"},
      {"overlong three bytes", "\xe0\x80\xaf", "???"},
      {"surrogate", "\xed\xa0\x80", "???"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"cut sequence at the end", "ab\xe2\x82", "ab??"},
      {"cut sequence before ASCII", "\xe2\x82z", "??z"},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_printableText(c.text), c.shown) << c.name;
}

TEST(OutsideText, EchoKeeps200CharactersOfALongText) {
  // The echo also passes through the filter, so the line feed shows as a question mark.
  EXPECT_EQ(gf_echoText("short\n"), "short?");
  // Exactly 200 characters pass uncut; the three dots appear for longer texts and come on top of
  // the 200.
  EXPECT_EQ(gf_echoText(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(gf_echoText(std::string(1 << 20, 'a')), std::string(200, 'a') + "...");
  // Characters, not bytes: 201 two-byte letters keep 200 of them whole.
  std::string letters;
  // The letters take two bytes each, 402 in all. Cutting after 200 characters keeps 400 bytes and
  // splits no letter.
  for (int i = 0; i < 201; ++i) letters += "\xc3\xbc";
  EXPECT_EQ(gf_echoText(letters), letters.substr(0, 400) + "...");
}

TEST(OutsideText, LogWriterReplacesBytesThatAreNotUtf8) {
  TempDir dir;
  gf_openLogAt(dir / "Log.txt");
  // The literal is split after \xff because the compiler would read the b as another hex digit.
  // The valid letter must come through unchanged, while the lone byte and the cut sequence at the
  // end turn into question marks.
  gf_log("a\xff" "b \xc3\xbc \xe2\x82");
  gf_logWarning("\xc0\xaf");
  gf_closeLog();
  const std::string text = readFile(dir / "Log.txt");
  EXPECT_EQ(text.substr(text.find('\n') + 1), "a?b \xc3\xbc ??\n==> ??\n");
}

TEST(OutsideText, RateLimitedLogWritesTenLinesThenOneSummaryAMinute) {
  TempDir dir;
  gf_openLogAt(dir / "Log.txt");
  // The channel reads this variable as its clock, so the test moves time by hand and needs no
  // waiting. It is declared before the channel because the lambda refers to it.
  std::chrono::steady_clock::time_point now{};
  RateLimitedLog channel("things", [&] { return now; });
  const auto body = [&] {
    gf_flushLog();
    const std::string text = readFile(dir / "Log.txt");
    return text.substr(text.find('\n') + 1);
  };
  // Of the 15 messages the first ten are written at once; the other five are only counted, with
  // the last one remembered for the summary.
  for (int i = 1; i <= 15; ++i) channel.log("m" + std::to_string(i));
  std::string expected;
  for (int i = 1; i <= 10; ++i) expected += "m" + std::to_string(i) + "\n";
  EXPECT_EQ(body(), expected);
  EXPECT_EQ(channel.pending(), 5u);

  // At 59 s the flush must write nothing. One second later the minute is full, and a single line
  // reports the five held messages and quotes m15.
  now += std::chrono::seconds(59);
  channel.flush();
  EXPECT_EQ(body(), expected);
  now += std::chrono::seconds(1);
  channel.flush();
  expected += "5 things unreadable in the last minute, last: m15\n";
  EXPECT_EQ(body(), expected);

  // A quiet minute opens the channel again.
  now += std::chrono::seconds(60);
  // Nothing was held back in this minute, so the flush writes no summary, and the next message
  // goes straight to the log.
  channel.flush();
  channel.log("again");
  expected += "again\n";
  EXPECT_EQ(body(), expected);
  gf_closeLog();
}

}  // namespace
}  // namespace qhv
