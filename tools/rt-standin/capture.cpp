// Reading captures and converting their traffic lines.
#include "capture.h"

#include <array>
#include <charconv>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

namespace qhv::standin {

namespace {

// Turns the text lines of a capture into timed datagrams and rewrites traffic lines for sending.
// gf_readCapture passes each line of a file through gf_parseCaptureLine and keeps what parses. For
// a replay, gf_reportTimeFor works out the time a report should carry, and gf_trafficLineFor
// writes a given time into the comma-separated fields. The functions share no state and address
// the fields by index alone.
constexpr std::string_view SEPARATOR = " : ";
constexpr std::string_view OLD_TRAFFIC_MARK = "AITFC";
// Fields of the program's layout that the AITFC lines lack and that the
// program reads as "not given" when they hold -1.
constexpr size_t TRUE_AIRSPEED_FIELD = 20;
constexpr size_t ROLL_FIELD = 23;
constexpr std::string_view NOT_GIVEN = "-1";

// The views point into text, which must outlive them. Empty fields are kept so that indexes stay
// true: "a,,b" gives three fields, and an empty text gives one empty field, so the result has a
// front element.
std::vector<std::string_view> lf_split(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string lf_join(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line;
}

std::string_view lf_trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<CaptureLine> gf_parseCaptureLine(std::string_view lineIn) {
  const size_t separator = lineIn.find(SEPARATOR);
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view epochText = lf_trimmed(lineIn.substr(0, separator));
  CaptureLine line;
  // from_chars skips no leading blanks, hence the trimming before it. The check of end turns away
  // text that merely starts with a number, such as "12x".
  const auto [end, error] = std::from_chars(epochText.data(), epochText.data() + epochText.size(), line.epoch_S);
  if (error != std::errc{} || end != epochText.data() + epochText.size()) return std::nullopt;
  const std::string_view datagram = lf_trimmed(lineIn.substr(separator + SEPARATOR.size()));
  if (datagram.empty()) return std::nullopt;
  line.datagram = std::string(datagram);
  line.weather = datagram.front() == '{';
  return line;
}

std::vector<CaptureLine> gf_readCapture(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(fmt::format("cannot read the capture {}", path.string()));
  std::vector<CaptureLine> lines;
  std::string text;
  while (std::getline(file, text))
    if (auto line = gf_parseCaptureLine(text)) lines.push_back(std::move(*line));
  if (lines.empty()) throw std::runtime_error(fmt::format("the capture {} holds no datagram", path.string()));
  return lines;
}

std::string gf_trafficLineFor(std::string_view datagram, double timestampS) {
  const auto input = lf_split(datagram);
  const std::string timestamp = fmt::format("{:.2f}", timestampS);
  std::vector<std::string> output;
  if (input.front() == OLD_TRAFFIC_MARK) {
    output.assign(TRAFFIC_LINE_FIELDS, std::string());
    // Input fields from index 14 on are dropped and a short line leaves empty fields, so the
    // result has 29 fields whatever the input length.
    for (size_t i = 0; i < input.size() && i < TIMESTAMP_FIELD; ++i) output[i] = std::string(input[i]);
    output[TIMESTAMP_FIELD] = timestamp;
    output[TRUE_AIRSPEED_FIELD] = NOT_GIVEN;
    output[ROLL_FIELD] = NOT_GIVEN;
    return lf_join(output);
  }
  // A line of 14 fields or fewer has no index 14 to overwrite and goes out as it came.
  if (input.size() <= TIMESTAMP_FIELD) return std::string(datagram);
  output.reserve(input.size());
  for (const auto field : input) output.emplace_back(field);
  output[TIMESTAMP_FIELD] = timestamp;
  return lf_join(output);
}

double gf_reportTimeFor(const CaptureLine& line, double sentS, double speed) {
  if (line.weather || !(speed > 0)) return sentS;
  const auto fields = lf_split(line.datagram);
  if (fields.size() <= TIMESTAMP_FIELD) return sentS;
  const std::string_view text = lf_trimmed(fields[TIMESTAMP_FIELD]);
  double own = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), own);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(own > 0)) return sentS;
  // Sent at 5000 with speed 2, a report stamped 1000 on a line timed 1003 gets 5000 + (1000 -
  // 1003) / 2 = 4998.5.
  return sentS + (own - line.epoch_S) / speed;
}

}  // namespace qhv::standin
