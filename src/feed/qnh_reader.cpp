// Reading the QNH datagram and publishing its value.
#include "feed/qnh_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "feed/number_text.h"
#include "foundation/log.h"
#include "foundation/outside_text.h"
#include "shell/display_values.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// valueIn rounded to the nearest integer, halves away from zero; throws when
// the result does not fit a 32-bit integer.
int32_t lf_roundedInt32(double valueIn) {
  const double rounded = std::round(valueIn);
  // Written as a negated range test so that NaN, for which both comparisons are false, also
  // throws. The cast below would be undefined for such values.
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    throw std::out_of_range(fmt::format("QNH {} does not fit a 32-bit integer", valueIn));
  return static_cast<int32_t>(rounded);
}

int32_t lf_int32(const nlohmann::json& valueIn) {
  // Large unsigned values need their own test: read as int64_t, 18446744073709551615 would turn
  // into -1 and pass the range check.
  if (valueIn.is_number_unsigned()) {
    const auto value = valueIn.get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      throw std::out_of_range(fmt::format("QNH {} does not fit a 32-bit integer", value));
    return static_cast<int32_t>(value);
  }
  const auto value = valueIn.get<int64_t>();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw std::out_of_range(fmt::format("QNH {} does not fit a 32-bit integer", value));
  return static_cast<int32_t>(value);
}

bool lf_emptyOrNull(const nlohmann::json& valueIn) {
  return valueIn.is_null() || ((valueIn.is_object() || valueIn.is_array()) && valueIn.empty());
}

// Malformed JSON and numbers that do not fit leave this function as exceptions; gf_qnhFromDatagram
// turns them into a log line and nullopt.
std::optional<int32_t> lf_readQnh(std::string_view datagram) {
  const auto document = nlohmann::json::parse(datagram);
  const auto member = document.is_object() ? document.find("QNH") : document.end();
  // A boolean, an object or an array under "QNH" counts as no value, just like a missing member.
  if (member == document.end() || lf_emptyOrNull(*member) || !(member->is_number() || member->is_string())) {
    gf_log(fmt::format("no QNH {}", gf_echoText(datagram)));
    return std::nullopt;
  }
  int32_t value = 0;
  if (member->is_number_integer()) {
    value = lf_int32(*member);
  } else if (member->is_number_float()) {
    // Fractions in a JSON number are rounded, so 1013.5 gives 1014, whereas the text "1013.5"
    // below is cut to 1013.
    value = lf_roundedInt32(static_cast<double>(member->get<float>()));
  } else {
    const auto& text = member->get_ref<const std::string&>();
    const auto read = gf_leadingInt32(text);
    if (!read) {
      gf_logWarning(fmt::format("QNH string parse error: {} in {}", gf_echoText(text), gf_echoText(datagram)));
      return std::nullopt;
    }
    value = *read;
  }
  // The unit is told from the size alone, after rounding to an integer. 2992 becomes 1013.25 and
  // then 1013, while 1100 is still taken as hPa. This has to come before the clamp, which would
  // cut 2992 to 1100 and lose the reading.
  if (value > MAX_QNH_HPA) value = lf_roundedInt32(value * HPA_PER_HUNDREDTH_INHG);
  return std::clamp(value, MIN_QNH_HPA, MAX_QNH_HPA);
}

}  // namespace

std::optional<int32_t> gf_qnhFromDatagram(std::string_view datagram) {
  try {
    // The catch covers both the parser's exceptions and the range errors thrown above, so one bad
    // datagram does not end the reader.
    return lf_readQnh(datagram);
  } catch (const std::exception& error) {
    gf_log(fmt::format("Exception {}, in {}", gf_echoText(error.what()), gf_echoText(datagram)));
    return std::nullopt;
  }
}

QnhReader::QnhReader() : UdpReader("QNH Reader", "weather messages") {}

void QnhReader::publish(int32_t valueHpa) {
  // 1013 is let through even when it is the stored value: resetFeedState puts 1013 into qnhValue
  // without touching qnh or the panel. If these still show 1020, a report of 1013 would otherwise
  // be skipped and 1020 would stay.
  if (valueHpa == qnhValue.load() && valueHpa != STANDARD_QNH_HPA) return;
  qnhValue = valueHpa;
  qnh.exchange(valueHpa);
  auto& display = gf_display();
  display.qnhShown = valueHpa;
  int yellow = lampYellow;
  // Only a yellow lamp turns green here; a hidden one stays hidden. The exchange needs a variable
  // because it writes the lamp's actual value back on a mismatch.
  display.qnhLamp.compare_exchange_strong(yellow, lampGreen);
  gf_invalidateBand(Band::infoPanel);
}

void QnhReader::onDatagram() {
  // A datagram without a usable value leaves the last published QNH standing.
  if (const auto value = gf_qnhFromDatagram(datagram)) publish(*value);
}

void QnhReader::onStopped() { gf_log("QNH Reader has stopped"); }

void QnhReader::onBound() {
  // Green from the moment the port is bound, before any message; lf_updateLamp turns it yellow at
  // a check that finds no new datagram.
  gf_display().qnhLamp = lampGreen;
  gf_invalidateBand(Band::infoPanel);
}

}  // namespace qhv
