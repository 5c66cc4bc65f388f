// Damaged and hostile BGL files: a cut header or section table, sections and
// records that point past the end, sizes and counts that lie, zero sizes and
// endless subrecord chains. Each gives what lies intact in it and a report
// line that says what is wrong, or ends its walk with the warning the log
// expects, never throws and never reads outside the file (run under the
// sanitizers too). Cut and scrambled copies of the real files never throw.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bgl_builder.h"
#include "foundation/log.h"
#include "scanner/bgl_file_walk.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

using test::Bytes;

// Opens Log.txt in a temp folder for the test and reads it back.
class BglDamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override { gf_openLogAt(dir.path() / "Log.txt"); }
  // Runs before the fixture is destroyed, so the log is closed before dir goes away.
  void TearDown() override { gf_closeLog(); }
  std::string logText() {
    // Lines still held by the logger must be in the file before it is read.
    gf_flushLog();
    return test::readFile(dir.path() / "Log.txt");
  }
  test::TempDir dir;
};

// One helipad and two stands, three spots in all. The parking list comes last because the walk
// over the subrecords ends there.
Bytes lf_goodAirport() {
  return test::airportRecord("EGLL", 25000,
                             {test::nameSub("Heathrow"), test::helipadSub(51.47, -0.45, 20, 10),
                              test::parkingListSub({test::entry().num(1), test::entry().num(2).at(51.48, -0.45)})});
}

Bytes lf_goodFile() { return test::bglFile({lf_goodAirport()}); }

// Takes the bytes by value, so the caller's good file stays whole for the next case. Four bytes
// are overwritten and the length stays the same. In the cases below, offset 4 is the header size,
// 20 the section count, and RECORDS_AT + 2 the size word of the first record, behind its two-byte
// id.
Bytes lf_with(Bytes bytes, std::size_t at, uint32_t value) {
  test::setU32(bytes, at, value);
  return bytes;
}

// An empty report is a strict expectation: the case fails if a damage line appears at all. An
// empty logLine is simply not checked.
struct Case {
  const char* what;
  Bytes file;
  std::size_t airports;  // decoded
  std::string report;    // part of a "===> " report line; empty: no such line
  std::string logLine;   // part of Log.txt; may be empty
};

// Offsets in the expected texts follow from the layout: the first record lies at 0x5c, and its
// 56-byte header puts its first subrecord at 0x94. A change to the builder's layout changes these
// texts too.
std::vector<Case> lf_cases() {
  const Bytes good = lf_goodFile();
  const auto fileSize = static_cast<uint32_t>(good.size());
  Bytes cutHeader(good.begin(), good.begin() + 30);
  // Three bytes are left after the name, fewer than the six of a subrecord header.
  Bytes strayBytes = test::airportRecord("EGLL", 0, {test::nameSub("Heathrow"), Bytes{1, 2, 3}});
  // The parking list stands behind 5001 fillers, past the limit of 5000 subrecords, so the airport
  // comes out without it and the log tells of the limit.
  std::vector<Bytes> manySubrecords(5001, test::record(0x0033, {}));
  manySubrecords.push_back(test::parkingListSub({test::entry()}));
  // Claims five entries and holds one. Entries start at 0x9c, after six bytes of header and a
  // two-byte count, and the one entry takes 36 bytes, so the read fails at +36, where the second
  // should begin.
  const Bytes lyingList = test::airportRecord("EGLL", 0, {test::parkingListSub({test::entry()}, false, 5)});
  const Bytes lfpg = test::airportRecord("LFPG", 0, {test::parkingListSub({test::entry()})});

  // The log gives offsets in four-byte words, rounded down: the record at 92 is o2 = 23, its first
  // subrecord at 148 is o3 = 37, and one behind a seven-byte NAME, at 155, is o3 = 38. A zero size
  // would never move the walk forward, so the walk ends there. A parking entry that claims 200
  // airline codes needs 36 + 4 x 200 = 836 bytes.
  return {
      {"the intact file", good, 1, "", ""},
      {"header cut at 30 bytes", cutHeader, 0, "is shorter (30 bytes) than its 56-byte header", ""},
      {"header size word not 56", lf_with(good, 4, 40), 0, "", ""},
      // The sections inside the file are still read.
      {"section table past the end", lf_with(good, 20, 1000), 1,
       fmt::format("its 1000 section headers run past the end of the file ({} bytes), the", fileSize), ""},
      {"section count near 2^32", lf_with(good, 20, 0xFFFFFFFF), 1, "its 4294967295 section headers run past", ""},
      {"section pointing past the end", lf_with(good, test::SECTION_HEADER_AT + 12, 0xFFFFFF00), 0,
       "section 0 points to subsection headers at file offset 0xffffff00, past the end of the file", ""},
      {"subsection header cut by the end", lf_with(good, test::SECTION_HEADER_AT + 12, fileSize - 8), 0,
       "points to subsection headers", ""},
      {"subsection pointing past the end", lf_with(good, test::SUBSECTION_HEADER_AT + 8, fileSize + 1), 0,
       "points to records at file offset", ""},
      // The walk runs to the end of the file; the declared size is not read.
      {"subsection records running past the end", lf_with(good, test::SUBSECTION_HEADER_AT + 12, fileSize), 1, "",
       ""},
      {"file cut inside its airport record", Bytes(good.begin(), good.end() - 1), 0,
       "the airport record at file offset 0x5c claims", ""},
      {"airport record size past the end", lf_with(good, test::RECORDS_AT + 2, fileSize), 0,
       fmt::format("claims {} bytes, past the end of the file ({} bytes), skipped", fileSize, fileSize), ""},
      {"airport record shorter than its header", lf_with(good, test::RECORDS_AT + 2, 48), 0,
       "airport EGLL skipped, its record is damaged: airport record at file offset 0x5c has 48 bytes, fewer than its "
       "56 bytes of header",
       ""},
      {"airport record too short for its ident", lf_with(good, test::RECORDS_AT + 2, 20), 0,
       "the airport record at file offset 0x5c is too short (20 bytes) for its ident", ""},
      {"subrecord size past its record",
       test::bglFile({test::airportRecord("EGLL", 0, {test::record(BGL_NAME_ID, {'A', 'B'}, 200)})}), 0,
       "subrecord at file offset 0x94 claims 200 bytes, past the end of its airport subrecords", ""},
      {"subrecord header cut by its record", test::bglFile({strayBytes}), 0, "airport EGLL skipped", ""},
      // One bad helipad costs only itself.
      {"helipad too short for its fields",
       test::bglFile({test::airportRecord("EGLL", 0,
                                          {test::record(BGL_HELIPAD_ID, Bytes(10, 0)), test::parkingListSub({test::entry()})})}),
       1, "helipad of airport EGLL in test.bgl skipped: subrecord at file offset 0x94 (16 bytes)", ""},
      {"parking count above its entries", test::bglFile({lyingList}), 0,
       "parking list at file offset 0x9c (36 bytes): 4 bytes at +36 run past its end", ""},
      {"airline code count past its list",
       test::bglFile({test::airportRecord("EGLL", 0, {test::parkingListSub({test::entry().claimCodes(200)})})}), 0,
       "parking entry at file offset 0x9c claims 836 bytes, past the end of its parking list", ""},
      {"parking list too short for its count",
       test::bglFile({test::airportRecord("EGLL", 0, {test::record(BGL_PARKING_LIST_ID, {})})}), 0,
       "subrecord at file offset 0x94 (6 bytes): 2 bytes at +6 run past its end", ""},
      // A damaged airport costs only itself: the next one is decoded.
      {"damaged airport before a good one", test::bglFile({lyingList, lfpg}), 1, "airport EGLL skipped", ""},
      // Damage after the parking list leaves the stands whole.
      {"skipped subrecord past its record after the parking list",
       test::bglFile({test::airportRecord(
           "EGLL", 0, {test::nameSub("Heathrow"), test::parkingListSub({test::entry()}), test::record(0x0033, {}, 500)})}),
       1, "its name is read from the subrecords before file offset", ""},
      {"zero-size airport record", lf_with(good, test::RECORDS_AT + 2, 0), 0, "",
       "==>    Warning: decodeSizeAtBoundary returned 0 at o2 = 23"},
      {"zero-size record before the airport", test::bglFile({test::record(0x0013, {}, 0), lf_goodAirport()}), 0, "",
       ""},
      {"lying size of a record before the airport",
       test::bglFile({test::record(0x0013, {}, 0x7FFFFFFF), lf_goodAirport()}), 0, "", ""},
      {"zero-size NAME subrecord",
       test::bglFile(
           {test::airportRecord("EGLL", 0, {test::record(BGL_NAME_ID, {}, 0), test::parkingListSub({test::entry()})})}),
       1, "", "==>    Warning: decodeSizeAtBoundary returned 0 at o3 = 37"},
      {"zero-size other subrecord",
       test::bglFile({test::airportRecord(
           "EGLL", 0, {test::nameSub("X"), test::record(0x0033, {}, 0), test::parkingListSub({test::entry()})})}),
       1, "", "\n   Warning: decodeSizeAtBoundary returned 0 at o3 = 38"},
      {"5001 subrecords", test::bglFile({test::airportRecord("EGLL", 0, manySubrecords)}), 1, "",
       "   Error: Maximum loop iterations reached \xE2\x80\x94 possible corrupt SIA or malformed input."},
  };
}

// The lines of a report that tell of damage.
std::string lf_damageLines(const std::vector<std::string>& report) {
  std::string text;
  for (const std::string& line : report) {
    // Damage lines carry this prefix. Plain skip lines, such as the one for a repeated helipad, do
    // not and are left out.
    if (line.starts_with("===> ")) text += line + "\n";
  }
  return text;
}

TEST_F(BglDamagedFiles, GiveWhatIsIntactAndReportTheRest) {
  for (const Case& c : lf_cases()) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> report;
    std::vector<BglAirport> airports;
    // The assignment stands inside the macro, so airports holds the result afterwards. A throw
    // ends the test at this case, which the trace names.
    ASSERT_NO_THROW(airports =
                        gf_decodeBglAirports(test::bglOf(c.file), [](std::string_view) { return true; }, &report));
    EXPECT_EQ(airports.size(), c.airports);
    const std::string damage = lf_damageLines(report);
    if (c.report.empty()) {
      EXPECT_EQ(damage, "");
    } else {
      EXPECT_NE(damage.find(c.report), std::string::npos) << damage;
      // The log has the same line as a warning.
      EXPECT_NE(logText().find(c.report), std::string::npos);
    }
    if (!c.logLine.empty()) {
      EXPECT_NE(logText().find(c.logLine), std::string::npos) << logText();
    }
  }
}

TEST_F(BglDamagedFiles, PartlyDamagedAirportsKeepTheirIntactStands) {
  const auto decode = [](const Bytes& file) {
    return gf_decodeBglAirports(test::bglOf(file), [](std::string_view) { return true; });
  };
  // The damaged helipad comes first, so the walk must step over it by its size word, which is
  // right, to reach the good one and the list.
  const auto helipad = decode(test::bglFile({test::airportRecord(
      "EGLL", 0,
      {test::record(BGL_HELIPAD_ID, Bytes(10, 0)), test::helipadSub(51.47, -0.45, 20, 10),
       test::parkingListSub({test::entry().num(1), test::entry().num(2).at(51.48, -0.45)})})}));
  ASSERT_EQ(helipad.size(), 1u);
  EXPECT_EQ(helipad[0].spots.size(), 3u);  // the good helipad and both parking spots
  EXPECT_EQ(helipad[0].helipadCount(), 1u);

  // The bad record claims 500 bytes but follows the parking list, and by then the name and the
  // stand have been read.
  const auto tail = decode(test::bglFile({test::airportRecord(
      "EGLL", 0, {test::nameSub("Heathrow"), test::parkingListSub({test::entry().num(1)}), test::record(0x0033, {}, 500)})}));
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].name, "Heathrow");
  EXPECT_EQ(tail[0].spots.size(), 1u);

  // A wrong count loses the whole first airport, its one good entry included, yet the walk goes on
  // by the record size to LFPG.
  const auto second = decode(test::bglFile(
      {test::airportRecord("EGLL", 0, {test::parkingListSub({test::entry()}, false, 5)}),
       test::airportRecord("LFPG", 0, {test::parkingListSub({test::entry().num(7)})})}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].ident, "LFPG");
  EXPECT_EQ(second[0].spots[0].name, "g7");
}

TEST_F(BglDamagedFiles, ZeroSizedAndEndlessChainsDecodeNothingPastThem) {
  // The airport is still handed on, without what follows the bad subrecord.
  const Bytes zero = test::bglFile({test::airportRecord(
      "EGLL", 0,
      {test::nameSub("Heathrow"), test::record(BGL_HELIPAD_ID, {}, 0), test::parkingListSub({test::entry()})})});
  const auto airports = gf_decodeBglAirports(test::bglOf(zero), [](std::string_view) { return true; });
  ASSERT_EQ(airports.size(), 1u);
  EXPECT_EQ(airports[0].name, "Heathrow");
  EXPECT_TRUE(airports[0].spots.empty());

  // The parking list as the 5001st subrecord is not read, as the 5000th it is.
  std::vector<Bytes> many(5000, test::record(0x0033, {}));
  many.push_back(test::parkingListSub({test::entry()}));
  const auto limited = gf_decodeBglAirports(test::bglOf(test::bglFile({test::airportRecord("EGLL", 0, many)})),
                                            [](std::string_view) { return true; });
  ASSERT_EQ(limited.size(), 1u);
  EXPECT_TRUE(limited[0].spots.empty());

  // With one filler gone the list moves from place 5001 to 5000, the last one read.
  many.erase(many.begin());
  const auto walked = gf_decodeBglAirports(test::bglOf(test::bglFile({test::airportRecord("EGLL", 0, many)})),
                                           [](std::string_view) { return true; });
  EXPECT_EQ(walked[0].spots.size(), 1u);
}

TEST_F(BglDamagedFiles, TheFileTaskReportsUnreadableFilesAndPassesOtherErrorsOn) {
  std::vector<std::string> report;
  BglAirportHooks hooks;
  hooks.isKnownAirport = [](std::string_view) { return true; };
  hooks.addReportLine = [&report](std::string line) { report.push_back(std::move(line)); };

  // A damaged file is no error of the task.
  const std::filesystem::path path = dir.path() / "bad.bgl";
  const Bytes bad = lf_with(lf_goodFile(), test::RECORDS_AT + 2, 100000);
  test::writeFile(path, std::string(bad.begin(), bad.end()));
  // Damage inside a readable file is dealt with by the walk: it gives a report line with the full
  // path and no exception.
  EXPECT_NO_THROW(gf_processBglFile(path, hooks));
  EXPECT_NE(lf_damageLines(report).find(path.string() + ": the airport record at file offset 0x5c claims 100000"),
            std::string::npos);

  // A file that cannot be read ends the task with a warning and a report line.
  report.clear();
  EXPECT_NO_THROW(gf_processBglFile(dir.path() / "missing.bgl", hooks));
  EXPECT_NE(logText().find("==> cannot read BGL file " + (dir.path() / "missing.bgl").string()), std::string::npos);
  // A folder exists but is not a regular file, so it needs a reason of its own in the log.
  EXPECT_NO_THROW(gf_processBglFile(dir.path(), hooks));
  EXPECT_NE(logText().find("==> cannot read BGL file " + dir.path().string() + ": not a regular file"),
            std::string::npos);
  // One line for each of the two unreadable paths. The report was cleared above, so the damaged
  // file does not count here.
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0], "===> cannot read BGL file " + (dir.path() / "missing.bgl").string() +
                           ": No such file or directory");

  // Any other error is logged and reaches the caller.
  const std::filesystem::path goodPath = dir.path() / "good.bgl";
  const Bytes good = lf_goodFile();
  test::writeFile(goodPath, std::string(good.begin(), good.end()));
  // An error from the caller's own hook. Swallowing it would let the caller believe the airport
  // had been handled, so it is logged with the path and thrown on.
  hooks.airportDecoded = [](BglAirport&&) { throw std::runtime_error("disk full"); };
  EXPECT_THROW(gf_processBglFile(goodPath, hooks), std::runtime_error);
  EXPECT_NE(logText().find("==> Exception in lf_processBGLfile: " + goodPath.string()), std::string::npos);
}

TEST_F(BglDamagedFiles, AStopRequestEndsTheWalk) {
  int asked = 0;
  std::vector<std::string> decoded;
  BglAirportHooks hooks;
  hooks.isKnownAirport = [](std::string_view) { return true; };
  hooks.airportDecoded = [&decoded](BglAirport&& airport) { decoded.push_back(airport.ident); };
  // False for the first two calls and true from the third, which comes before the second record.
  // EGLL is therefore decoded and LFPG is not.
  hooks.stop = [&asked] { return ++asked > 2; };  // the section, then the first record
  const Bytes file = test::bglFile({lf_goodAirport(), test::airportRecord("LFPG", 0, {test::nameSub("CDG")})});
  gf_walkBglAirports(test::bglOf(file), hooks);
  EXPECT_EQ(decoded, std::vector<std::string>{"EGLL"});
}

TEST_F(BglDamagedFiles, PreCheckRefusesShortAndLyingHeaders) {
  struct PreCheck {
    const char* what;
    Bytes file;
    bool worth;
  };
  const Bytes good = lf_goodFile();
  // The pre-check is stricter than the walk: a table of 1000 sections is refused here, while the
  // walk still reads the section that lies in the file. The 56-byte file is a header with nothing
  // behind it, and the last case changes the word that starts the section header.
  std::vector<PreCheck> cases = {
      {"intact", good, true},
      {"56 bytes", Bytes(good.begin(), good.begin() + 56), false},
      {"no sections", lf_with(good, 20, 0), false},
      {"section table past the end", lf_with(good, 20, 1000), false},
      {"section count near 2^32", lf_with(good, 20, 0xFFFFFFFF), false},
      {"no airport section", lf_with(good, test::SECTION_HEADER_AT, 0x25), false},
  };
  for (const PreCheck& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = dir.path() / "pre.bgl";
    test::writeFile(path, std::string(c.file.begin(), c.file.end()));
    EXPECT_EQ(gf_hasAirportSection(path), c.worth);
  }
  // A folder gets false too, not an exception.
  EXPECT_FALSE(gf_hasAirportSection(dir.path()));
}

// Runs the walk, which must not throw; true when a report line tells of
// damage.
bool lf_walkReportingDamage(const Bytes& bytes, const std::string& what, std::size_t* airports = nullptr) {
  std::vector<std::string> report;
  try {
    const auto decoded = gf_decodeBglAirports(test::bglOf(bytes), [](std::string_view) { return true; }, &report);
    if (airports) *airports = decoded.size();
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
  return !lf_damageLines(report).empty();
}

BglFile lf_realFile(const std::string& name) {
  return gf_readBglFile(test::sourceDir() / "tests" / "fixtures" / "scanner" / name);
}

TEST_F(BglDamagedFiles, CutRealFilesReportTheCutOrDecode) {
  const BglFile real = lf_realFile("LEAR_ADEX_ARV187_GA.bgl");
  // The airport record ends at 0x800; the rest of the file is other data.
  constexpr std::size_t AIRPORT_END = 0x800;
  // Walks a copy cut at each length from 0 to one byte short of the file. Below 0x800 the airport
  // record is incomplete, so there must be a damage line and no airport. From there on the airport
  // must come out, and damage is not judged, as the cut falls in other data.
  for (std::size_t length = 0; length < real.bytes.size(); ++length) {
    // Neither 0 nor 1, so a walk that threw and left it unset cannot pass either check.
    std::size_t airports = 99;
    const bool damage = lf_walkReportingDamage(
        Bytes(real.bytes.begin(), real.bytes.begin() + static_cast<long>(length)), fmt::format("cut at {}", length),
        &airports);
    if (length < AIRPORT_END) {
      EXPECT_TRUE(damage && airports == 0) << "cut at " << length;
    } else {
      EXPECT_EQ(airports, 1u) << "cut at " << length;
    }
  }
}

TEST_F(BglDamagedFiles, ScrambledRealFilesNeverThrowAndReportDamage) {
  // Values that strain size and count arithmetic: zero and sizes below a subrecord header, the
  // largest signed and unsigned words, and the edge of 16 bits.
  const std::vector<uint32_t> nasty = {0, 1, 3, 4, 0x7FFFFFFF, 0xFFFFFFFF, 0x0000FFFF, 0x00010000};
  for (const char* name : {"LEAR_ADEX_ARV187_GA.bgl", "LEAR_ADEX_ARV187.bgl"}) {
    SCOPED_TRACE(name);
    const BglFile real = lf_realFile(name);
    // Most words that matter lie in the header and the airport record.
    const std::size_t span = std::min<std::size_t>(real.bytes.size(), 0x1000);
    // The fixed seed repeats the same damage on each run with the same standard library, so a
    // failing scramble number can be found again. It is set anew for each file.
    std::mt19937 random(7);
    // The last index is span / 4 - 1, so a four-byte write stays inside the span: with 4096 bytes
    // it is 1023, which writes at 4092.
    std::uniform_int_distribution<std::size_t> word(0, span / 4 - 1);
    std::uniform_int_distribution<uint32_t> value;
    int damaged = 0;
    const int runs = 3000;
    for (int i = 0; i < runs; ++i) {
      // Starts from the real bytes again, so damage does not add up over the runs.
      Bytes copy = real.bytes;
      // One to three words change, by i % 3, and the same word may be hit twice. Even runs draw
      // from nasty, odd runs take random values.
      for (int k = 0; k < 1 + i % 3; ++k) {
        const uint32_t v = i % 2 == 0 ? nasty[value(random) % nasty.size()] : value(random);
        test::setU32(copy, 4 * word(random), v);
      }
      damaged += lf_walkReportingDamage(copy, fmt::format("scramble {}", i));
    }
    // More than 150 of the 3000 runs must report damage, or the checks have stopped working. Not
    // all may, because a changed word that holds no size, count or offset should raise no alarm.
    EXPECT_GT(damaged, runs / 20);
    EXPECT_LT(damaged, runs);
  }
}

}  // namespace
}  // namespace qhv
