// LiveryData's order and equality and LiveriesScanned.xml: what the writer
// puts in the file, the reader's errors, and the order in which it delivers
// the liveries.
#include <gtest/gtest.h>

#include <filesystem>

#include <pugixml.hpp>

#include "foundation/user_errors.h"
#include "liveries/liveries_scanned_xml.h"
#include "support/full_disk.h"
#include "support/sync_recorder.h"
#include "test_livery_scan_support.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;

// Drives the writer and the reader of output/LiveriesScanned.xml through one shared global,
// liveriesList: the writer saves what the list holds, and the reader leaves its result in the same
// list. A round trip therefore needs its own copy of the records to compare with. Tests that need
// a hand-made file pass its body to writeLiveries first, and a failed read or save shows up as a
// UserErrorException carrying a code and a text.
class LiveriesScannedTest : public test::LiveryScanTest {
 protected:
  // The body is written as given after an empty meta element, so a test can also pass malformed
  // XML or leave out the liveries element.
  static void writeLiveries(const std::string& body) {
    test::writeFile("output/LiveriesScanned.xml", "<?xml version=\"1.0\"?>\n<meta/>\n" + body);
  }
  // The code of the error the reader raises; 0 when it raises none.
  static int readCode() {
    // Only a UserErrorException becomes a code; another exception escapes and fails the test.
    try {
      lf_readLiveriesScanned();
    } catch (const UserErrorException& e) {
      return e.code();
    }
    return 0;
  }
};

TEST(LiveryOrder, ByAirlineTypeTitleAsUnsignedBytes) {
  // Each pair differs in the first field that should decide. The titles pin down byte order: a
  // space (0x20) sorts before '1' (0x31), and 'Z' (0x5A) before 'a' (0x61), so case is not folded.
  // In the last pair 'z' (0x7A) precedes 0xC3, which would come first if bytes were compared as
  // signed chars.
  const std::vector<std::pair<LiveryData, LiveryData>> before{
      {{"AAA", "Z", "z", "", 0, false}, {"BBB", "A", "a", "", 0, false}},
      {{"DLH", "A320", "z", "", 0, false}, {"DLH", "A321", "a", "", 0, false}},
      {{"DLH", "A320", "Lufthansa", "", 0, false}, {"DLH", "A320", "Lufthansa 2", "", 0, false}},
      {{"DLH", "A320", "A B", "", 0, false}, {"DLH", "A320", "A1", "", 0, false}},
      {{"DLH", "A320", "A1", "", 0, false}, {"DLH", "A320", "AB", "", 0, false}},
      {{"DLH", "A320", "AZ", "", 0, false}, {"DLH", "A320", "Aa", "", 0, false}},
      {{"DLH", "A320", "Az", "", 0, false}, {"DLH", "A320", "A\xC3\xA4", "", 0, false}},
  };
  for (const auto& [first, second] : before) {
    EXPECT_TRUE(gf_liveryBefore(first, second)) << first.title << " / " << second.title;
    // The reverse must be false too, since sorting needs a strict order.
    EXPECT_FALSE(gf_liveryBefore(second, first)) << first.title << " / " << second.title;
  }
  const LiveryData a{"DLH", "A320", "T", "D-AIPA", 1, false};
  // Airline, type and title are equal, so the differing cargo flag does not put a first. Records
  // can thus tie in the order and still be unequal, which is why the reader's sort has to be
  // stable.
  EXPECT_FALSE(gf_liveryBefore(a, LiveryData{"DLH", "A320", "T", "", 0, true}));
  EXPECT_EQ(a, (LiveryData{"DLH", "A320", "T", "D-AIPA", 7, false})) << "the folder index is not compared";
  EXPECT_NE(a, (LiveryData{"DLH", "A320", "T", "D-AIPB", 1, false}));
  EXPECT_NE(a, (LiveryData{"DLH", "A320", "T", "D-AIPA", 1, true}));
}

TEST_F(LiveriesScannedTest, WriterAttributes) {
  // The first livery uses both optional attributes, the second neither: an empty atcid and a false
  // cargo are left out of the element.
  liveriesList = {{"FDX", "MD11", "FedEx & <co>", "N12345", 2, true}, {"PVT", "C172", "Cessna", "", 1, false}};
  lf_writeLiveriesScanned();
  const std::string text = test::readFile("output/LiveriesScanned.xml");
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<meta>"));
  // The text is compared exactly, so attribute order and escaping count: & and < are escaped, >
  // stays as it is.
  EXPECT_NE(text.find("<liveries>\n  <liv airl=\"FDX\" type=\"MD11\" cargo=\"true\" title=\"FedEx &amp; &lt;co>\" "
                      "atcid=\"N12345\" />\n  <liv airl=\"PVT\" type=\"C172\" title=\"Cessna\" />\n</liveries>"),
            std::string::npos)
      << text;
  EXPECT_TRUE(logHasLine("2 liveries in output/LiveriesScanned.xml"));

  pugi::xml_document document;
  ASSERT_TRUE(document.load_file("output/LiveriesScanned.xml"));
  // meta and liveries are siblings at the top level, not children of one root element.
  EXPECT_STREQ(document.first_child().name(), "meta");
  EXPECT_STREQ(document.first_child().next_sibling().name(), "liveries");
}

TEST_F(LiveriesScannedTest, EmptyListLeavesTheFileAlone) {
  writeLiveries("<liveries><liv airl=\"A\" type=\"B\" title=\"C\"/></liveries>");
  const std::string before = test::readFile("output/LiveriesScanned.xml");
  // Writing an empty list is a no-op, so a previous scan is not replaced by an empty file.
  liveriesList.clear();
  lf_writeLiveriesScanned();
  EXPECT_EQ(test::readFile("output/LiveriesScanned.xml"), before);
}

// A full disk: the file is saved whole or not at all, and the failure says
// what failed.
TEST_F(LiveriesScannedTest, AFailedSaveLeavesTheFileAsItWasAndSaysWhatFailed) {
  writeLiveries("<liveries><liv airl=\"A\" type=\"B\" title=\"C\"/></liveries>");
  const std::string before = test::readFile("output/LiveriesScanned.xml");
  // Fifty records differ clearly from the single old one, so a partial or complete save would show
  // in the comparison below.
  for (int i = 0; i < 50; ++i) liveriesList.push_back({"DLH", "A320", "Lufthansa " + std::to_string(i), "", 1, false});
  try {
    const test::FullDisk full(100);
    lf_writeLiveriesScanned();
    FAIL() << "no error";
  } catch (const UserErrorException& error) {
    // rfind with position 0 finds the text only at the start, so this is a prefix test that leaves
    // the end of the message open.
    EXPECT_EQ(std::string(error.what()).rfind("Saving output/LiveriesScanned.xml failed: cannot write", 0), 0u)
        << error.what();
  }
  EXPECT_EQ(test::readFile("output/LiveriesScanned.xml"), before);
  // The new content goes to a .tmp file beside the target, which must not stay behind after a
  // failure.
  EXPECT_FALSE(std::filesystem::exists("output/LiveriesScanned.xml.tmp"));
  EXPECT_FALSE(logHasLine("50 liveries in output/LiveriesScanned.xml"));
}

TEST_F(LiveriesScannedTest, TheFileIsFlushedToTheDiskBeforeItReplacesTheOldOne) {
  liveriesList = {{"DLH", "A320", "Lufthansa", "", 1, false}};
  const test::SyncRecorder recorder;
  lf_writeLiveriesScanned();
  // The order matters: the content is synced while it still has its .tmp name, so before the
  // rename, and the folder is synced afterwards to make the rename itself durable.
  EXPECT_EQ(recorder.synced(), (std::vector<std::filesystem::path>{test::canonicalPath("output/LiveriesScanned.xml.tmp"),
                                                                    test::canonicalPath("output")}));
  EXPECT_TRUE(std::filesystem::exists("output/LiveriesScanned.xml"));
}

TEST_F(LiveriesScannedTest, RoundTripGivesTheSameRecords) {
  // The records are already in sorted order, with the empty airline first, because the reader
  // sorts and the lists are compared element by element.
  const LiveryList written{{"", "A320", "no airline", "", 3, false},
                           {"DLH", "A320", "Lufthansa", "D-AIPA", 1, false},
                           {"DLH", "A320", "Lufthansa", "D-AIPB", 2, true},
                           {"KLM", "B738", "KLM \xC3\xA4 \"quoted\"", "PH-BXA", 10, false}};
  liveriesList = written;
  lf_writeLiveriesScanned();
  lf_readLiveriesScanned();
  ASSERT_EQ(liveriesList, written);
  // The folder index is not stored in the file: 3, 1, 2 and 10 all come back as 0. The list
  // comparison above cannot notice this, as equality ignores the index.
  for (const LiveryData& livery : liveriesList) EXPECT_EQ(livery.lfolderIndex, 0);
  EXPECT_TRUE(logHasLine("4 liveries read from output/LiveriesScanned.xml"));
}

TEST_F(LiveriesScannedTest, ReaderDeliversSortedAndStable) {
  // The two DLH A320 liveries titled x tie in the order, so atcid 2 must stay ahead of 1 as in the
  // file. The element named other is skipped even though it has all the attributes.
  writeLiveries(
      "<liveries>\n"
      "<liv airl=\"KLM\" type=\"B738\" title=\"b\"/>\n"
      "<other airl=\"AAA\" type=\"A\" title=\"skipped\"/>\n"
      "<liv airl=\"DLH\" type=\"A320\" title=\"x\" atcid=\"2\"/>\n"
      "<liv airl=\"DLH\" type=\"A320\" title=\"x\" atcid=\"1\" cargo=\"true\"/>\n"
      "<liv airl=\"DLH\" type=\"A319\" title=\"y\" cargo=\"false\"/>\n"
      "</liveries>");
  lf_readLiveriesScanned();
  const LiveryList expected{{"DLH", "A319", "y", "", 0, false},
                            {"DLH", "A320", "x", "2", 0, false},
                            {"DLH", "A320", "x", "1", 0, true},
                            {"KLM", "B738", "b", "", 0, false}};
  EXPECT_EQ(liveriesList, expected);
}

TEST_F(LiveriesScannedTest, ReaderErrors) {
  struct Case {
    std::optional<std::string> body;  // none: no file
    int code;
    std::string message;
  };
  const std::string path = "output/LiveriesScanned.xml";
  // Malformed XML gives the same code 51 as a missing file. An empty airl is accepted while an
  // absent one is error 999, and elements with another name than liv count as no liveries.
  const std::vector<Case> cases{
      {std::nullopt, 51, "51: File " + path + " not found"},
      {"<liveries><liv></liveries>", 51, "51: File " + path + " not found"},
      {"<other/>", 52, "52: " + path + " does not contain a <liveries> section"},
      {"<liveries><liv airl=\"DLH\"/></liveries>", 999, "999: Missing required attribute 'type' in <liv>"},
      {"<liveries><liv type=\"A\" title=\"B\"/></liveries>", 999, "999: Missing required attribute 'airl' in <liv>"},
      {"<liveries/>", 533, "533: " + path + " does not contain liveries"},
      {"<liveries><livery airl=\"A\" type=\"B\" title=\"C\"/></liveries>", 533,
       "533: " + path + " does not contain liveries"},
      {"<liveries><liv airl=\"\" type=\"B\" title=\"C\"/></liveries>", 0, ""},
  };
  for (const Case& c : cases) {
    // Without this the case that has no body would read the file of an earlier case.
    fs::remove(path);
    if (c.body) writeLiveries(*c.body);
    try {
      lf_readLiveriesScanned();
      // Reached only when the reader did not throw, so it fails for each case that expects an
      // error.
      EXPECT_EQ(c.code, 0) << c.message;
    } catch (const UserErrorException& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // These lines look at what the last case left in the list, so the case that succeeds has to stay
  // last.
  EXPECT_EQ(liveriesList.size(), 1u);
  EXPECT_EQ(liveriesList.front().airl, "");
}

TEST_F(LiveriesScannedTest, ReaderKeepsWhatItReadBeforeAnError) {
  writeLiveries("<liveries><liv airl=\"A\" type=\"B\" title=\"C\"/><liv airl=\"A\"/></liveries>");
  EXPECT_EQ(readCode(), 999);
  // The livery read before the faulty element stays in the list, so after an error a caller cannot
  // take the list to be empty.
  EXPECT_EQ(liveriesList.size(), 1u);
}

}  // namespace
}  // namespace qhv
