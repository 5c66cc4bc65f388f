// The QNH datagram: reading, conversion from inches of mercury, clamping,
// what is logged for a datagram without a usable QNH, and when the value is
// published to the engine and the info panel.
#include <gtest/gtest.h>

#include "feed/qnh_reader.h"
#include "foundation/outside_text.h"
#include "feed_test_support.h"

namespace qhv {
namespace {

struct QnhCase {
  const char* datagram;
  std::optional<int32_t> qnh;
  // The log line it costs, without the line feed; nullptr: none.
  const char* logged = nullptr;
};

TEST(QnhDatagram, ReadsConvertsAndClampsTheValue) {
  test::LogCapture log;
  const std::vector<QnhCase> cases = {
      {R"({"QNH": 1013})", 1013},
      {R"({"ICAO": "KDTW","QNH": "3007", "METAR": "KDTW 290453Z A3007", "DISTNM": 0.2})", 1018},
      {R"({"QNH": 2992})", 1013},
      {R"({"QNH": 1013.6})", 1014},
      {R"({"QNH": 1013.5})", 1014},
      {R"({"QNH": "1009"})", 1009},
      {R"({"QNH": "1009hPa"})", 1009},
      {R"({"QNH": 850})", 900},
      {R"({"QNH": 1100})", 1100},
      {R"({"QNH": 1101})", 900},
      {R"({"QNH": -5})", 900},
      {R"({"QNH": "-2992"})", 900},
      {R"({"QNH": 3e9})", std::nullopt, "Exception QNH 3000000000 does not fit a 32-bit integer, in {\"QNH\": 3e9}"},
      {R"({"QNH": 3000000000})", std::nullopt,
       "Exception QNH 3000000000 does not fit a 32-bit integer, in {\"QNH\": 3000000000}"},
      {R"({"QNH": "abc"})", std::nullopt, "==> QNH string parse error: abc in {\"QNH\": \"abc\"}"},
      {R"({"QNH": "99999999999"})", std::nullopt, "==> QNH string parse error: 99999999999 in {\"QNH\": \"99999999999\"}"},
      {R"({"QNH": ""})", std::nullopt, "==> QNH string parse error:  in {\"QNH\": \"\"}"},
      {R"({"ICAO": "KLAS"})", std::nullopt, "no QNH {\"ICAO\": \"KLAS\"}"},
      {R"({"QNH": null})", std::nullopt, "no QNH {\"QNH\": null}"},
      {R"({"QNH": {}})", std::nullopt, "no QNH {\"QNH\": {}}"},
      {R"({"QNH": []})", std::nullopt, "no QNH {\"QNH\": []}"},
      {R"({"QNH": true})", std::nullopt, "no QNH {\"QNH\": true}"},
      {R"({"QNH": [1013]})", std::nullopt, "no QNH {\"QNH\": [1013]}"},
      {R"([1013])", std::nullopt, "no QNH [1013]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    const std::string before = log.text();
    EXPECT_EQ(gf_qnhFromDatagram(c.datagram), c.qnh);
    const std::string added = log.text().substr(before.size());
    EXPECT_EQ(added, c.logged ? std::string(c.logged) + "\n" : "");
  }
}

TEST(QnhDatagram, DatagramThatIsNotJsonIsLoggedWithItsText) {
  test::LogCapture log;
  EXPECT_FALSE(gf_qnhFromDatagram("QNH=1013\x01"));
  const std::string text = log.text();
  EXPECT_NE(text.find("Exception [json.exception.parse_error"), std::string::npos) << text;
  EXPECT_NE(text.find(", in QNH=1013?\n"), std::string::npos) << text;
}

bool lf_validUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = gf_utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The parser's own message carries the bytes it stumbled on; the log stays
// UTF-8 and echoes a datagram only in part.
TEST(QnhDatagram, LogLinesStayUtf8AndEchoADatagramCutTo200Characters) {
  test::LogCapture log;
  EXPECT_FALSE(gf_qnhFromDatagram("{\"QNH\": \xff\xfe}"));
  const std::string deep = std::string(8000, '[') + std::string(8000, ']');
  EXPECT_FALSE(gf_qnhFromDatagram("{\"QNH\": " + deep + "}"));
  EXPECT_FALSE(gf_qnhFromDatagram("{\"QNH\": \"" + std::string(70000, '9') + "\"}"));  // a string that overflows
  EXPECT_FALSE(gf_qnhFromDatagram("{\"QNH\": \"" + std::string(60000, 'x')));          // a string without its end
  const std::string text = log.text();
  EXPECT_TRUE(lf_validUtf8(text)) << text;
  EXPECT_NE(text.find("Exception [json.exception.parse_error"), std::string::npos) << text;
  EXPECT_NE(text.find("no QNH {\"QNH\": [[[["), std::string::npos) << text;
  size_t lines = 0;
  for (size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    // The message's own words, and at most 200 characters of each outside text.
    EXPECT_LT(end - start, 2 * ECHO_MAX_CHARS + 80) << text.substr(start, 300);
  }
  EXPECT_EQ(lines, 5u) << text;  // the header and one line each
}

TEST(QnhDatagram, PublishesChangesAndAlwaysTheStandardValue) {
  test::LogCapture log;
  QnhReader reader;
  auto& display = gf_display();
  display.qnhLamp = lampYellow;

  reader.deliver(R"({"QNH": 1015})");
  EXPECT_EQ(qnh.load(), 1015);
  EXPECT_EQ(display.qnhShown.load(), 1015);
  EXPECT_EQ(display.qnhLamp.load(), lampGreen);

  // The same value again publishes nothing.
  display.qnhShown = 0;
  display.qnhLamp = lampYellow;
  reader.deliver(R"({"QNH": 1015})");
  EXPECT_EQ(display.qnhShown.load(), 0);
  EXPECT_EQ(display.qnhLamp.load(), lampYellow);

  // 1013 is published every time it arrives.
  reader.deliver(R"({"QNH": 1013})");
  EXPECT_EQ(display.qnhShown.load(), 1013);
  display.qnhShown = 0;
  reader.deliver(R"({"QNH": 1013})");
  EXPECT_EQ(display.qnhShown.load(), 1013);
  EXPECT_EQ(qnh.load(), 1013);

  // A datagram without a QNH changes nothing; a hidden lamp stays hidden.
  display.qnhLamp = lampHidden;
  reader.deliver(R"({"QNH": 1020})");
  EXPECT_EQ(qnh.load(), 1020);
  EXPECT_EQ(display.qnhLamp.load(), lampHidden);
  reader.deliver("nonsense");
  EXPECT_EQ(qnh.load(), 1020);
  EXPECT_EQ(reader.qnhValue.load(), 1020);
}

}  // namespace
}  // namespace qhv
