// Painting of the main window's bands from the display values.
#include "shell/main_window_paint.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/outside_text.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/stop_flags.h"
#include "foundation/text_utils.h"
#include "foundation/version.h"
#include "shell/display_values.h"
#include "shell/run_state.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

using gui::Canvas;
using gui::Colour;
using gui::Point;

gui::Rect lf_rect(Band band) {
  const auto r = gf_bandRect(band);
  return {r.left, r.top, r.right, r.bottom};
}

// PREFIX and TEXT (which comes from a user's file) as one text of at most
// widthPx: TEXT printable (gf_printableText) and, when too wide, cut at a
// character and ended with "...".
std::string lf_fittedText(Canvas& canvas, std::string_view prefix, std::string_view text, int widthPx) {
  // Cleaned before measuring, because the cleaned text is what gets drawn and its width can
  // differ.
  const std::string printable = gf_printableText(text);
  std::string fitted = fmt::format("{}{}", prefix, printable);
  if (canvas.textWidth(fitted) <= widthPx) return fitted;
  // KEPT is the byte length of the longest start that fits together with the prefix and the dots.
  // It moves only over whole characters, so the cut never splits a UTF-8 sequence. When not even
  // the first character fits it stays 0, which leaves the prefix and the dots.
  std::size_t kept = 0;
  for (std::size_t at = 0; at < printable.size();) {
    // At least one byte is taken, since a sequence length of 0 would keep the loop at the same
    // place for ever.
    const std::size_t next = at + std::max<std::size_t>(1, gf_utf8SequenceLength(std::string_view(printable).substr(at)));
    if (canvas.textWidth(fmt::format("{}{}...", prefix, printable.substr(0, next))) > widthPx) break;
    kept = at = next;
  }
  return fmt::format("{}{}...", prefix, printable.substr(0, kept));
}

void lf_line(Canvas& canvas, int x1, int y1, int x2, int y2, Colour colour) {
  canvas.line({x1, y1}, {x2, y2}, colour);
}

// The grey-when-disabled, yellow-when-on and the other colour rules of the
// control panel's labels.
enum class LabelRule { plain, yellowWhenOn, yellowWhenOff, greyWhenDisabled, greyWhenOff };

// ROW gives the height of the label and the control whose enabled state counts; only X is set per
// label. FLAG must be set for yellowWhenOn, yellowWhenOff and greyWhenOff, because lf_labelColour
// reads it without a test. The other two rules ignore it and may pass nullptr.
struct Label {
  int x;
  const ParameterControl* row;
  const char* text;
  LabelRule rule;
  const BoolParameter* flag;  // for the on/off rules
};

Colour lf_labelColour(const Label& label, const ControlEnabledQuery& isEnabled) {
  switch (label.rule) {
    case LabelRule::plain: return colours::black;
    case LabelRule::yellowWhenOn: return label.flag->value ? colours::yellow : colours::black;
    case LabelRule::yellowWhenOff: return label.flag->value ? colours::black : colours::yellow;
    case LabelRule::greyWhenDisabled:
      // Without a query the control counts as enabled and the label is black.
      return isEnabled && !isEnabled(label.row->controlId) ? colours::grey : colours::black;
    case LabelRule::greyWhenOff: return label.flag->value ? colours::black : colours::grey;
  }
  // Reached only by a value outside the enumeration, as each rule returns in the switch.
  return colours::black;
}

void lf_paintHeader(Canvas& canvas) {
  gf_textOut(canvas, 3, 7, fmt::format("Version {}", programVersion.toString()), colours::lime);
  gf_textOut(canvas, 390, 7, productName, colours::lime);
  gf_textOut(canvas, 632, 7, "Live traffic for Prepar3D", colours::lime);
}

// The two lamp colours are worked out first and then reused for the texts beside them, so lamp and
// text tell the same state. The lamps are filled here, over the black panel that paintMainWindow
// has already laid down.
void lf_paintInfoPanel(Canvas& canvas) {
  auto& d = gf_display();
  const std::string userTitle = d.text(DisplayText::userTitleShown);
  // Red without a connection, lime when the flight runs and the user aircraft's title is known,
  // yellow when connected but one of the two is lacking.
  Colour simLamp = colours::red;
  if (d.simConnected) simLamp = d.flightRunningShown && !userTitle.empty() ? colours::lime : colours::yellow;
  canvas.fillRect(lf_rect(Band::simLamp), simLamp);
  gf_textOut(canvas, 398, 63, "Sim", colours::lime);
  if (d.simConnected) {
    std::string simulator = d.text(DisplayText::simulatorText);
    const std::string stand = d.text(DisplayText::userStandShown);
    if (!stand.empty()) simulator += ", user stand " + stand;
    gf_textOut(canvas, 5, 35, simulator, simLamp);
    // The title turns yellow for an unknown model even when the lamp is lime.
    gf_textOut(canvas, 5, 63, userTitle, d.userModelKnown ? simLamp : colours::yellow);
  }
  // Each count is read once into a local, so the test and the printed number agree even if the
  // value changes during painting. No liveries yet shows red, while the two airport file counts
  // show only yellow at zero.
  const int liveries = d.scannedLiveryCount;
  if (liveries > 0)
    gf_textOut(canvas, 5, 91, fmt::format("# liveries: {}", liveries), colours::lime);
  else
    gf_textOut(canvas, 5, 91, "# liveries: ...", colours::red);
  const int orbx = d.orbxFileCount;
  if (orbx > 0)
    gf_textOut(canvas, 141, 91, fmt::format("# {}: {}", "simaddon", orbx), colours::lime);
  else
    gf_textOut(canvas, 141, 91, fmt::format("# {}: ...", "simaddon"), colours::yellow);
  const int thirdp = d.thirdpartyFileCount;
  if (thirdp > 0)
    gf_textOut(canvas, 278, 91, fmt::format("# thirdp: {}", thirdp), colours::lime);
  else
    gf_textOut(canvas, 278, 91, "# thirdp: ...", colours::yellow);

  // Black while idle, whatever the link does; red without a link; with a link lime for green
  // traffic and yellow for any other traffic state.
  Colour rtLamp = colours::black;
  if (!d.rtLampIdle) {
    if (!d.linkIndicator)
      rtLamp = colours::red;
    else
      rtLamp = d.trafficLamp == lampGreen ? colours::lime : colours::yellow;
  }
  canvas.fillRect(lf_rect(Band::rtLamp), rtLamp);
  lf_line(canvas, 425, 29, 425, 112, colours::black);
  gf_textOut(canvas, 430, 63, "RT", colours::lime);
  if (d.linkIndicator) {
    // With a link the lamp can still be black because it is idle, and then the edition text is
    // red.
    const bool lampLit = rtLamp == colours::lime || rtLamp == colours::yellow;
    gf_textOut(canvas, 458, 35, d.text(DisplayText::rtEditionText), lampLit ? colours::lime : colours::red);
    // Any lamp value other than green or yellow draws nothing, so the word is absent on the black
    // panel.
    const auto lampText = [&](int y, int lamp, const char* text) {
      if (lamp == lampGreen) gf_textOut(canvas, 458, y, text, colours::lime);
      if (lamp == lampYellow) gf_textOut(canvas, 458, y, text, colours::yellow);
    };
    lampText(63, d.qnhLamp, "Weather");
    lampText(91, d.trafficLamp, "Traffic");
    // Needs a lit weather lamp and a value of at least 1, so an unset 0 is not shown as a
    // pressure. The width of 4 keeps the number aligned: 998 is drawn with one blank before it.
    if ((d.qnhLamp == lampGreen || d.qnhLamp == lampYellow) && d.qnhShown >= 1)
      gf_textOut(canvas, 642, 63, fmt::format("qnh: {:4}", d.qnhShown.load()), colours::lime);
    if (d.trafficLamp == lampGreen || d.trafficLamp == lampYellow)
      gf_textOut(canvas, 642, 91, fmt::format("live: {:3}", d.movingCount.load()), colours::lime);
  }
}

void lf_paintControlLabels(Canvas& canvas, const ControlEnabledQuery& isEnabled) {
  using R = LabelRule;
  // The table is built anew at each painting and takes its heights from the controls' rows, so a
  // moved row takes its labels along. A control may have several labels, as RANGE has three, and a
  // label may carry the colour of a different setting: the "Ah:" and "ft" beside AR_ABOVE_HEIGHT
  // follow AUTO_RANGE.
  const Label labels[] = {
      {672, &AEROWINX, "Aerowinx", R::yellowWhenOn, &AEROWINX},
      {672, &LOG, "Log", R::plain, nullptr},
      {768, &ALWAYS_ON_TOP, "Stay on top", R::yellowWhenOn, &ALWAYS_ON_TOP},
      {768, &LEARN_SOFT, "Learn Soft", R::plain, nullptr},
      {672, &NAV_LIGHTS_WHILE_PARKED, "Nav lights", R::plain, nullptr},
      {768, &GUID_CHANGES, "GUID changes", R::yellowWhenOff, &GUID_CHANGES},
      {5, &ALL_INSTALL_PATH, "Install path:", R::plain, nullptr},
      {25, &SCAN_LIVERIES, "Scan for liveries", R::yellowWhenOn, &SCAN_LIVERIES},
      {470, &LIG_PRIORITIZE, "Prioritize", R::plain, nullptr},
      {556, &SUPPRESS_STUB, "Stub", R::plain, nullptr},
      {25, &SCAN_AIRPORTS, "Scan for addon airports", R::yellowWhenOn, &SCAN_AIRPORTS},
      {5, &MATCHING_DEPTH, "Max aircraft matching depth", R::plain, nullptr},
      {258, &LIGHT_AIRCRAFT, "Optional:", R::plain, nullptr},
      {343, &LIGHT_AIRCRAFT, "Light aircraft", R::greyWhenDisabled, nullptr},
      {450, &HELICOPTERS, "Helicopters", R::greyWhenDisabled, nullptr},
      {556, &HIGH_PERF_AIRCRAFT, "FighterJets", R::greyWhenDisabled, nullptr},
      {5, &RANGE, "Traffic injection", R::plain, nullptr},
      {163, &RANGE, "Radius:", R::plain, nullptr},
      {270, &RANGE, "nm, or", R::plain, nullptr},
      {343, &AUTO_RANGE, "Auto range", R::plain, nullptr},
      {430, &AR_ABOVE_HEIGHT, "Ah:", R::greyWhenOff, &AUTO_RANGE},
      {536, &AR_ABOVE_HEIGHT, "ft", R::greyWhenOff, &AUTO_RANGE},
      {592, &AIRBORNE_ONLY, "AirOnly", R::yellowWhenOn, &AIRBORNE_ONLY},
      {5, &BLOCK_CALLSIGN, "Block callsign:", R::plain, nullptr},
      {5, &COLLISION_USER_GND, "Collision avoidance", R::plain, nullptr},
      {237, &COLLISION_USER_GND, "User ground", R::plain, nullptr},
      {343, &COLLISION_USER_AIR, "User air", R::plain, nullptr},
      {450, &COLLISION_LIVE_PARKED_GND, "Live X parked", R::plain, nullptr},
      {672, &STRAIGHT_PBS_ONLY, "Straight push backs only", R::greyWhenOff, &STRAIGHT_PBS_ONLY},
      {137, &DESTINATION, "Destination:", R::plain, nullptr},
      {303, &AIRP_RANGE, "Range:", R::plain, nullptr},
      {403, &AIRP_RANGE, "nm", R::plain, nullptr},
      {440, &AIRP_HEIGHT, "Height above gnd:", R::plain, nullptr},
      {646, &AIRP_HEIGHT, "ft", R::plain, nullptr},
      {25, &INITIAL_LOAD_ONLY, "ILO", R::yellowWhenOn, &INITIAL_LOAD_ONLY},
      {91, &WEEK, "Week", R::plain, nullptr},
      {171, &PARK_SOFT, "Soft", R::plain, nullptr},
      {264, &parking_percentage, "Target: ", R::plain, nullptr},
      {378, &parking_percentage, "%", R::plain, nullptr},
      {506, &MAX_FIT_FL, "Max fit:", R::plain, nullptr},
      {632, &MAX_FIT_FL, "hrs", R::plain, nullptr},
  };
  for (const auto& label : labels)
    gf_textOut(canvas, label.x, label.row->rowY, label.text, lf_labelColour(label, isEnabled));

  auto& run = gf_run();
  auto& d = gf_display();
  if (d.tbloAirportCount > 0)
    gf_textOut(canvas, 323, SCAN_AIRPORTS.rowY, "Please send tblo.zip to the support address", colours::red);
  // Yellow tells that work on the parking is going on; the countdown further down is hidden for
  // that time.
  gf_textOut(canvas, 5, MAX_PARK_SEL.rowY, "Airport parking", run.parkingBusy ? colours::yellow : colours::black);
  const bool parkZero = MAX_PARK_SEL.value == 0;
  const bool liveZero = MAX_LIVE_SEL.value == 0;
  // Both limits at zero turn both labels red. A single zero marks only its own label: with park 0
  // and live 50, "Max park" is yellow and "Max live" black.
  const auto countColour = [&](bool zero) {
    if (parkZero && liveZero) return colours::red;
    return zero ? colours::yellow : colours::black;
  };
  gf_textOut(canvas, 171, MAX_PARK_SEL.rowY, "Max park (static+live):", countColour(parkZero));
  gf_textOut(canvas, 401, MAX_LIVE_SEL.rowY, "Max live (park incl):", countColour(liveZero));
  if (run.parkAirportLoaded && !run.parkingBusy) {
    // Shown from 19 down to 1 minute only. The now button sets it to 20, so the text disappears
    // after a press and comes back when the countdown reaches 19. With Initial Load Only there is
    // no renewal, and a fixed text takes its place.
    const int countdown = d.parkingCountdownShown;
    if (INITIAL_LOAD_ONLY.value)
      gf_textOut(canvas, 5, AIRP_RANGE.rowY, "(no next ... )", colours::black);
    else if (countdown >= 1 && countdown <= 19)
      gf_textOut(canvas, 5, AIRP_RANGE.rowY, fmt::format("(next in {} min)", countdown), colours::black);
  }
}

// Draws as much as is known and leaves early: nothing without a park airport, only its name in
// yellow until its stands are read, and only the live figures when no static aircraft may be
// parked. The band is filled black beforehand, so a part that is left out shows no old text.
void lf_paintStatistics(Canvas& canvas) {
  auto& d = gf_display();
  const std::string airport = d.text(DisplayText::parkAirportText);
  if (airport.empty()) return;
  constexpr int y1 = 399;
  constexpr int y2 = 427;
  gf_textOut(canvas, 5, y1, airport, d.parkStandsRead ? colours::lime : colours::yellow);
  if (!d.parkStandsRead) return;
  gf_textOut(canvas, 85, y1,
             fmt::format(" {}, {}{}, wk={}", d.text(DisplayText::parkFileText), d.text(DisplayText::parkPublisherText),
                         d.parkHandmadeShown ? " (h)" : "", d.parkWeekNumber.load()),
             colours::lime);
  const char* mode = d.searchModeS && d.searchModeW ? "*WS*" : d.searchModeS ? "*S*" : d.searchModeW ? "*W*" : "";
  gf_textOut(canvas, 370, y1, mode, colours::lime);
  gf_textOut(canvas, 430, y1, fmt::format("qf: {}", d.text(DisplayText::parkQualityText)), colours::lime);
  const std::string reserved = d.text(DisplayText::reservedStandText);
  // The reserved stand must end before the updates column: 748 - 571 - 6 leaves 171 pixels for
  // prefix and name together, and lf_fittedText shortens a longer name.
  constexpr int reservedX = 571;
  constexpr int updatesX = 748;
  if (!reserved.empty())
    gf_textOut(canvas, reservedX, y1, lf_fittedText(canvas, "reserved stand: ", reserved, updatesX - reservedX - 6),
               d.reservedStandFound ? colours::lime : colours::red);
  gf_textOut(canvas, updatesX, y1, fmt::format("# updates: {:4}", d.parkUpdateCount.load()), colours::lime);
  gf_textOut(canvas, 5, y2, fmt::format("# stands: {:3}", d.parkStandCount.load()), colours::lime);
  gf_textOut(canvas, 111, y2, fmt::format("parked live: {:3}", d.parkedCount.load()), colours::lime);
  // An average of 0 means nothing to tell, so the text is left out.
  if (d.liveAverageParkedHours > 0)
    gf_textOut(canvas, 249, y2,
               fmt::format("average fit: {}", gf_floatText(static_cast<float>(d.liveAverageParkedHours.load()))),
               colours::lime);
  // With a maximum of 0, the static count, its average and the percentage are replaced by this one
  // text.
  if (d.maxParkValue == 0) {
    gf_textOut(canvas, 708, y2, "no max park live", colours::lime);
    return;
  }
  gf_textOut(canvas, 430, y2, fmt::format("static: {:3}", d.staticCount.load()), colours::lime);
  if (d.candidateCount != 0) gf_textOut(canvas, 500, y2, fmt::format(" ({})", d.candidateCount.load()), colours::yellow);
  // The static average is also left out while search mode W is on, even when a value exists.
  if (!d.searchModeW && d.staticAverageParkedHours > 0)
    gf_textOut(canvas, 571, y2,
               fmt::format("average fit: {}", gf_floatText(static_cast<float>(d.staticAverageParkedHours.load()))),
               colours::lime);
  gf_textOut(canvas, 708, y2, fmt::format("max park: {:3} (={} %)", d.maxParkValue.load(), d.maxParkPercent.load()),
             colours::lime);
}

// Error and status text come from one snapshot, so the colour of the bar always fits the text on
// it. An error hides the status without removing it; with both empty, only the lime bar is drawn.
void lf_paintStatusBand(Canvas& canvas) {
  const auto status = gf_statusSnapshot();
  const bool error = !status.errorText.empty();
  canvas.fillRect(lf_rect(Band::status), error ? colours::red : colours::lime);
  const std::string& text = error ? status.errorText : status.statusText;
  if (!text.empty()) gf_textOut(canvas, 3, 455, text, colours::yellow);
}

}  // namespace

// Text that is not valid UTF-8 is left out as a whole and logged instead, again at each painting
// while it lasts. Once the run is stopping, it is dropped without a log line.
void gf_textOut(Canvas& canvas, int x, int y, std::string_view text, Colour colour) {
  if (!gui::gf_isValidUtf8(text)) {
    if (!gf_stopping())
      gf_log(fmt::format("TextOut utf8  to wide failed for '{}': {}", text, "utf8_to_wide: invalid UTF-8"));
    return;
  }
  canvas.text({x, y}, text, colour);
}

// Works from back to front: band backgrounds, separating lines, then lamps and texts. A band
// filled later would cover what was drawn in it, so new fills belong at the top. ISENABLED is
// asked only for the labels that turn grey with their control.
void paintMainWindow(Canvas& canvas, const ControlEnabledQuery& isEnabled) {
  canvas.fillRect(lf_rect(Band::header), colours::black);
  canvas.fillRect(lf_rect(Band::infoPanel), colours::black);
  canvas.fillRect(lf_rect(Band::controlPanel), colours::lightBlue);
  canvas.fillRect(lf_rect(Band::statistics), colours::black);
  lf_paintStatusBand(canvas);

  for (int y : {28, 113, 449, 392}) lf_line(canvas, 0, y, 880, y, colours::white);
  lf_paintHeader(canvas);
  lf_line(canvas, 0, 140, 880, 140, colours::black);
  // These lines stop at 642, where the vertical line below separates the right-hand column; the
  // lines at 140 and 308 span the full width and close both parts.
  for (int y : {168, 196, 224, 252, 280}) lf_line(canvas, 0, y, 642, y, colours::black);
  lf_line(canvas, 0, 308, 880, 308, colours::black);
  lf_line(canvas, 642, 140, 642, 308, colours::black);
  lf_paintInfoPanel(canvas);
  lf_paintControlLabels(canvas, isEnabled);
  lf_paintStatistics(canvas);
  // The status band's text comes last, over everything else.
  lf_paintStatusBand(canvas);
}

}  // namespace qhv
