// The processing of one [fltsim.N] section: airline, registration and cargo
// flag, the refusals and their report lines, unique titles across threads,
// and the IVAO variant that takes the airline from the title.
#include <gtest/gtest.h>

#include <thread>

#include "liveries/livery_sections.h"
#include "test_livery_scan_support.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;

class LiverySectionTest : public test::LiveryScanTest {
 protected:
  // The base set-up must come first: it creates the test's working folder, loads the aircraft
  // database and clears the scan lists. Only then can the aircraft folder be made.
  void SetUp() override {
    LiveryScanTest::SetUp();
    folder = liveryRoot() / "a";
    // The cfg text stays empty because the tests pass the section lines directly. The folder still
    // needs its "model", "texture" and "air.air", since sections naming missing files are refused.
    file = test::makeAircraft(folder, "");
  }

  // The livery of a section with linesIn after its header, of type type.
  std::optional<LiveryData> process(const std::vector<std::string>& linesIn, const std::string& type = "A320") {
    // The header has to be the first line. The report lines quote it, so the expected texts of
    // these tests contain "[fltsim.0]".
    std::vector<std::string> lines{"[fltsim.0]"};
    lines.insert(lines.end(), linesIn.begin(), linesIn.end());
    // The 3 is the index of the livery folder, which comes back unchanged in the livery's
    // lfolderIndex.
    const LiveryList result = lf_procesFltSimSection({3, lines, type, file, folder});
    EXPECT_LE(result.size(), 1u);
    if (result.empty()) return std::nullopt;
    return result.front();
  }
  // Uses section number 4 and folder index 2, so a report or livery from this path can be told
  // from one made by process().
  std::optional<LiveryData> processIvao(const std::vector<std::string>& linesIn, const std::string& type = "B744") {
    std::vector<std::string> lines{"[fltsim.4]"};
    lines.insert(lines.end(), linesIn.begin(), linesIn.end());
    LiveryData livery = lf_processIvaoSection({2, lines, type, file, folder});
    // This function returns a livery in every case, and an empty airline is its sign of refusal.
    // Testing the title instead would not follow that convention.
    if (livery.airl.empty()) return std::nullopt;
    return livery;
  }
  std::vector<std::string> incomplete() const { return incompleteSectionLines.snapshot(); }
  std::string where() const { return folder.string() + " [fltsim.0]"; }

  // The lines of a section with working files and no airline line.
  static std::vector<std::string> files(const std::vector<std::string>& more) {
    // Empty model and texture values stand for the plain folders "model" and "texture", while a
    // value such as x would ask for "model.x". The title is left out too, so each caller adds its
    // own.
    std::vector<std::string> lines{"sim=air", "model=", "texture="};
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  }

  fs::path folder;
  fs::path file;
};

// Only the first code of the list counts, and a fourth letter can be dropped: "DLHX, DLH" gives
// DLH from DLHX. Blanks around the code are ignored. "ABCD" and "DLH //x" give no airline, so both
// are reported and the A320 falls back to PVT instead of being refused.
TEST_F(LiverySectionTest, AirlineFromTheFirstParkingCode) {
  struct Case {
    std::string codes;
    std::string airline;  // "" : no livery with that airline (PVT instead)
  };
  const std::vector<Case> cases{
      {"DLHX, DLH", "DLH"}, {"CPAX", "CPA"}, {"CLHA", "CLH"}, {" KLM , BAW", "KLM"}, {"ABCD", ""}, {"DLH //x", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh title for each case is needed, because a title accepted once is refused the next
    // time.
    const std::string title = "title " + std::to_string(n++);
    const auto livery = process(files({"title=" + title, "atc_parking_codes=" + c.codes}));
    ASSERT_TRUE(livery) << c.codes;
    EXPECT_EQ(livery->airl, c.airline.empty() ? "PVT" : c.airline) << c.codes;
    EXPECT_EQ(livery->lfolderIndex, 3);
    EXPECT_EQ(livery->type, "A320");
  }
  const std::string path = file.string();
  // The code is padded to 12 characters and followed by a blank: "ABCD" gets 9 blanks before "in",
  // "DLH //x" gets 6.
  EXPECT_EQ(invalidAirlineLines.snapshot(), (std::vector<std::string>{"ABCD         in " + path + " [fltsim.0]",
                                                                      "DLH //x      in " + path + " [fltsim.0]"}));
}

// A rejected code does not count as the section's one atc_parking_codes key. ABCD is reported as
// invalid, BAW then sets the airline, and no repeated-key line appears.
TEST_F(LiverySectionTest, InvalidAirlineLetsALaterLineDecide) {
  const auto livery = process(files({"title=T", "atc_parking_codes=ABCD", "atc_parking_codes=BAW"}));
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "BAW");
  EXPECT_EQ(invalidAirlineLines.size(), 1u);
  EXPECT_TRUE(incomplete().empty());
}

// RFO is the one code here that refuses the section without a line in either report list.
TEST_F(LiverySectionTest, RfoIsRefusedSilently) {
  EXPECT_FALSE(process(files({"title=T", "atc_parking_codes=RFO"})));
  EXPECT_TRUE(incomplete().empty());
  EXPECT_TRUE(invalidAirlineLines.snapshot().empty());
}

TEST_F(LiverySectionTest, RepeatedKeysRefuseTheSection) {
  const std::string f = folder.string();
  struct Case {
    std::vector<std::string> lines;
    std::string report;
  };
  // In each case the airline line stands before the repeated key, so the repeated key is the only
  // thing reported. A commented-out key counts as a repeat when other lines follow it, which is
  // why ui_type=x closes two of the cases. The atc_id report has commas around the section name,
  // unlike the other three.
  const std::vector<Case> cases{
      {{"atc_parking_codes=DLH", "title=A", "title=B"}, f + " [fltsim.0] has more than one title key"},
      {{"title=B", "atc_parking_codes=DLH", "//atc_parking_codes=KLM", "ui_type=x"},
       f + " [fltsim.0] has more than one atc_parking_codes key"},
      {{"title=C", "atc_parking_codes=DLH", "atc_parking_types=GATE", "atc_parking_types=RAMP"},
       f + " [fltsim.0] has more than one atc_parking_types key"},
      {{"title=D", "atc_parking_codes=DLH", "atc_id=D-AIPA", "//atc_id=D-AIPB", "ui_type=x"},
       f + ", [fltsim.0], has more than one atc_id key"},
  };
  for (const Case& c : cases) {
    incompleteSectionLines.clear();
    EXPECT_FALSE(process(files(c.lines))) << c.report;
    EXPECT_EQ(incomplete(), std::vector<std::string>{c.report});
  }
  // A refused section without airline also gets the missing-airline line.
  incompleteSectionLines.clear();
  // Here the airline comes after the second title and is not picked up, so two report lines result
  // instead of one.
  EXPECT_FALSE(process(files({"title=A", "title=B", "atc_parking_codes=DLH"})));
  EXPECT_TRUE(hasLine(incomplete(), file.string() + " [fltsim.0] icao_airline is missing, or it has invalid info "));
  // A refused section leaves its title free.
  EXPECT_TRUE(process(files({"title=A", "atc_parking_codes=DLH"})));
  // A commented key as the last line is dropped with the trailing comments.
  EXPECT_TRUE(process(files({"title=E", "atc_parking_codes=DLH", "atc_id=D-AIPA", "//atc_id=D-AIPB"})));
}

// A commented title before the real one is not a repeated title, although a commented
// atc_parking_codes or atc_id in the middle of a section does count as a repeat. The blank lines
// and the commented atc_id at the end have no effect.
TEST_F(LiverySectionTest, CommentsAndTrailingLines) {
  // A commented title is no title; a comment after a value is part of it.
  const auto livery = process({"//title=Old", "title=New //repaint", "sim=air", "model=", "texture=",
                               "atc_parking_codes=DLH", "", "//atc_id=X", ""});
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->title, "New //repaint");
  EXPECT_TRUE(incomplete().empty());
}

// An invalid atc_id costs the livery its registration but does not refuse the section. Text after
// a semicolon is cut off: "N123AB ;old" gives N123AB. A list of two ids is valid yet leaves the
// registration empty, as neither is chosen. Twelve characters are accepted and fifteen are not.
TEST_F(LiverySectionTest, AtcIdForms) {
  struct Case {
    std::string value;
    std::string registration;
    bool valid;
  };
  const std::vector<Case> cases{
      {"N123AB ;old", "N123AB", true}, {"N123AB, N456CD", "", true}, {"N12345678901234", "", false},
      {"N1*", "", false},              {"N1,,N2", "", false},        {"123456789012", "123456789012", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    incompleteSectionLines.clear();
    const std::string title = "reg " + std::to_string(n++);
    const auto livery = process(files({"title=" + title, "atc_parking_codes=KLM", "atc_id=" + c.value}));
    ASSERT_TRUE(livery) << c.value;
    EXPECT_EQ(livery->atcid, c.registration) << c.value;
    if (c.valid) {
      EXPECT_TRUE(incomplete().empty()) << c.value;
    } else {
      EXPECT_EQ(incomplete(), std::vector<std::string>{"invalid atc_id=" + c.value + " in: " + title});
    }
  }
  // Starts with "x" to show that an empty value is valid and also clears the registration passed
  // in.
  std::string registration = "x";
  EXPECT_TRUE(lf_validAtcId("", registration));
  EXPECT_EQ(registration, "");
}

// Without an airline line the registration is looked up in the database first: D-AIPA gives DLH.
// If that fails, the type decides: A320 and C172 become PVT, while the Heavy B744 is refused.
TEST_F(LiverySectionTest, SectionWithoutAirline) {
  const std::string missing = file.string() + " [fltsim.0] icao_airline is missing, or it has invalid info ";
  // Registration known to the database: its airline.
  auto livery = process(files({"title=Known reg", "atc_id=D-AIPA"}));
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "DLH");
  EXPECT_EQ(livery->atcid, "D-AIPA");
  // A light type: private, with the registration its title shows.
  livery = process(files({"title=Cessna N172S club"}), "C172");
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "PVT");
  EXPECT_EQ(livery->atcid, "N172S");
  livery = process(files({"title=Unknown reg", "atc_id=G-XXXX"}));
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "PVT");
  EXPECT_EQ(livery->atcid, "G-XXXX");
  // The missing-airline line is written even when the fallback succeeds, so three accepted
  // liveries still leave three lines.
  EXPECT_EQ(incomplete(), (std::vector<std::string>{missing, missing, missing}));

  // A Heavy type needs an airline.
  incompleteSectionLines.clear();
  EXPECT_FALSE(process(files({"title=Heavy one"}), "B744"));
  EXPECT_FALSE(process(files({"title=Heavy two", "atc_id=G-XXXX"}), "B744"));
  const std::string f = folder.string();
  // Each refused Heavy section leaves two lines, the general one and then the reason, which
  // differs between no registration at all and one the database does not know.
  EXPECT_EQ(incomplete(), (std::vector<std::string>{missing, "'" + f + "' '[fltsim.0]' has no airline and no regcode info",
                                                    missing,
                                                    "'" + f + "' '[fltsim.0]' has no airline and regcode not in dbase"}));
}

TEST_F(LiverySectionTest, CargoGenericAndDontUse) {
  // The word cargo is found in lower case and as the second entry of the list.
  auto livery = process(files({"title=Freighter", "atc_parking_codes=FDX", "atc_parking_types=gate_heavy, cargo"}));
  ASSERT_TRUE(livery);
  EXPECT_TRUE(livery->cargo);
  // ZZZ stands for a generic livery, so it drops its registration. D-AIPA belongs to DLH in the
  // database, yet the parking code wins.
  livery = process(files({"title=Generic", "atc_parking_codes=ZZZ", "atc_id=D-AIPA"}));
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "ZZZ");
  EXPECT_EQ(livery->atcid, "");
  EXPECT_FALSE(livery->cargo);

  // Titles on this list are refused without a report line, unlike duplicates.
  dontUseTitles.push_back("Not this one");
  EXPECT_FALSE(process(files({"title=Not this one", "atc_parking_codes=DLH"})));
  EXPECT_TRUE(incomplete().empty());
  // A refused title is not taken: a later section may use it.
  dontUseTitles.clear();
  EXPECT_TRUE(process(files({"title=Not this one", "atc_parking_codes=DLH"})));
}

// A section needs its .air file, model folder and texture folder. The report names the model path
// whichever of the three is absent, so sim=none and texture=x both give "/model", and only model=x
// gives "/model.x".
TEST_F(LiverySectionTest, MissingFilesAndTitle) {
  EXPECT_FALSE(process({"title=No files", "sim=none", "model=", "texture=", "atc_parking_codes=DLH"}));
  EXPECT_FALSE(process({"title=No texture", "sim=air", "model=", "texture=x", "atc_parking_codes=DLH"}));
  EXPECT_FALSE(process({"title=No model", "sim=air", "model=x", "texture=", "atc_parking_codes=DLH"}));
  EXPECT_FALSE(process(files({"atc_parking_codes=DLH"})));
  const std::string f = folder.string();
  EXPECT_EQ(incomplete(), (std::vector<std::string>{f + "/model or related path does not exist: [fltsim.0]",
                                                    f + "/model or related path does not exist: [fltsim.0]",
                                                    f + "/model.x or related path does not exist: [fltsim.0]",
                                                    f + " [fltsim.0] misses title"}));
}

TEST_F(LiverySectionTest, TitlesAreUniqueAcrossTasks) {
  EXPECT_TRUE(process(files({"title=Twice", "atc_parking_codes=DLH"})));
  EXPECT_FALSE(process(files({"title=Twice", "atc_parking_codes=KLM"})));
  EXPECT_EQ(incomplete(), std::vector<std::string>{folder.string() + " [fltsim.0] title 'Twice' already exists"});

  // Many threads with the same titles: each title is made once.
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // An empty result means the title was already taken. The 8 threads make 400 calls for 50
        // titles, so 50 successes show that testing for a title and claiming it happen as one
        // step. Were they separate, two threads could both get the same title.
        if (!lf_makeLiveryData(1, "DLH", "A320", false, "shared " + std::to_string(i), "").empty()) ++made;
      }
    });
  }
  // All threads must have ended before the count is read, and before the locals they use by
  // reference go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(made.load(), 50);
}

// The title is expected to start with the aircraft type, in any case and with or without a blank,
// followed by the airline: "b744KLM" gives KLM. Codes that are not accepted go to the
// invalid-airline list.
TEST_F(LiverySectionTest, IvaoAirlineFromTheTitle) {
  struct Case {
    std::string title;
    std::string type;
    std::string airline;  // "" : refused
  };
  const std::vector<Case> cases{
      {"B744 DLH Lufthansa", "B744", "DLH"},
      {"b744KLM", "B744", "KLM"},
      {"B744 klm", "B744", ""},  // the airline is compared as written,
      {"B744FDX freighter", "B744", "FDX"},  // the IVAO_B744F folder: the F belongs to the airline
      {"B744 XYZ unknown", "B744", ""},
      {"T154 CPA", "T154", "CPA"},
  };
  for (const Case& c : cases) {
    // CARGO is given on purpose, so that the check for a passenger livery below proves the parking
    // type is ignored on this path.
    const auto livery = processIvao({"title=" + c.title, "sim=air", "model=", "texture=", "atc_parking_types=CARGO"},
                                    c.type);
    if (c.airline.empty()) {
      EXPECT_FALSE(livery) << c.title;
      continue;
    }
    ASSERT_TRUE(livery) << c.title;
    EXPECT_EQ(livery->airl, c.airline);
    EXPECT_FALSE(livery->cargo) << "IVAO liveries carry passengers";
    EXPECT_EQ(livery->lfolderIndex, 2);
  }
  EXPECT_EQ(invalidAirlineLines.snapshot(),
            (std::vector<std::string>{"klm          in " + file.string() + " [fltsim.4]",
                                      "XYZ          in " + file.string() + " [fltsim.4]"}));
}

// A title that does not start with the type leaves the airline to the registration's database
// entry. An unknown or absent registration refuses the section, with a different report for each.
TEST_F(LiverySectionTest, IvaoFallsBackToTheRegistration) {
  const std::string f = folder.string();
  auto livery = processIvao({"title=Lufthansa jumbo", "sim=air", "model=", "texture=", "atc_id=D-AIPA"});
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "DLH");
  EXPECT_EQ(livery->atcid, "D-AIPA");
  EXPECT_FALSE(processIvao({"title=Someone", "sim=air", "model=", "texture=", "atc_id=G-XXXX"}));
  EXPECT_FALSE(processIvao({"title=No one", "sim=air", "model=", "texture="}));
  livery = processIvao({"title=B744 ZZZ", "sim=air", "model=", "texture=", "atc_id=D-AIPB"});
  ASSERT_TRUE(livery);
  EXPECT_EQ(livery->airl, "ZZZ");
  EXPECT_EQ(livery->atcid, "") << "a generic livery carries no registration";
  // Refused because the ZZZ livery above was accepted and holds this title.
  EXPECT_FALSE(processIvao({"title=B744 ZZZ", "sim=air", "model=", "texture="}));
  // Three lines for five sections: the airline found through D-AIPA leaves no report here, whereas
  // an ordinary section would log it as missing.
  EXPECT_EQ(incomplete(), (std::vector<std::string>{
                              f + " [fltsim.4] misses airlinecode in title: Someone, and regcode unknown G-XXXX",
                              f + " [fltsim.4] misses airlinecode in title: No one, and no regcode",
                              f + " [fltsim.4] title already exists: B744 ZZZ",
                          }));
}

// The files are checked in the order model, .air, texture, and the first one absent ends the
// check: the first section lacks all three but reports only the model. Repeated keys are reported
// before any file is looked at, so those sections need no sim line. The same title can be used
// throughout, as a refused section does not claim it.
TEST_F(LiverySectionTest, IvaoRefusals) {
  const std::string f = folder.string();
  EXPECT_FALSE(processIvao({"title=B744 DLH", "sim=none", "model=x", "texture=y"}));
  EXPECT_FALSE(processIvao({"title=B744 DLH", "sim=none", "model=", "texture=y"}));
  EXPECT_FALSE(processIvao({"title=B744 DLH", "sim=air", "model=", "texture=y"}));
  EXPECT_FALSE(processIvao({"title=B744 DLH", "title=B744 KLM"}));
  EXPECT_FALSE(processIvao({"title=B744 DLH", "atc_parking_types=GATE", "atc_parking_types=CARGO"}));
  // Leaves two report lines. The invalid id alone would not refuse the section, but the absent sim
  // line does, and its empty name appears as "/.air".
  EXPECT_FALSE(processIvao({"title=B744 DLH", "atc_id=A*"}));
  EXPECT_FALSE(processIvao({"title=B744 DLH", "atc_id=D-AIPA", "atc_id=D-AIPB"}));
  EXPECT_FALSE(processIvao({"sim=air", "model=", "texture="}));
  EXPECT_EQ(incomplete(), (std::vector<std::string>{
                              f + "/model.x [fltsim.4] does not exist",
                              f + "/none.air [fltsim.4] does not exist",
                              f + "/texture.y [fltsim.4] does not exist",
                              f + " [fltsim.4] has more than one title key",
                              f + " [fltsim.4] has more than one atc_parking_types key",
                              "invalid atc_id=A* in B744 DLH",
                              f + "/.air [fltsim.4] does not exist",
                              f + ", [fltsim.4], has more than one atc_id key",
                              f + " [fltsim.4] misses title",
                          }));
}

}  // namespace
}  // namespace qhv
