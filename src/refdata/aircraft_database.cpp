// Reading of the dbase document into the aircraft database's tables, and the
// queries on them.
#include "refdata/aircraft_database.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "foundation/user_errors.h"

namespace qhv {

namespace {

// Longest registration, in bytes, that enters shortRegistrations, the list findRegcodeInTitle
// searches for.
constexpr std::size_t MAX_TITLE_REGISTRATION_CHARS = 5;
constexpr double METERS_PER_NM = 1852.0;
constexpr std::size_t MIN_VARIANT_REGISTRATION_CHARS = 5;
constexpr std::string_view simaddonPublisher = "simaddon";
// Must stay in lower case, because it is searched for in a path that lf_lower has already lowered.
constexpr std::string_view simaddonPathMarkLower = "orbx";
constexpr std::string_view unknownPublisher = "unknown";

// The set sections, read in this order by the section rule.
struct SetSection {
  const char* section;
  const char* element;
  const char* attribute;
  // The member pointer lets lf_readSetSection fill whichever set a row names, so a further set
  // section needs only a new row.
  TextSet AircraftDatabase::*table;
};

// These sets come before all else: the wingspan and fix readers check types against
// aircraftTypeSet, and the class averages need the class sets.
constexpr std::array<SetSection, 7> typeSetSections{{
    {"aircrafts", "aircraft", "types", &AircraftDatabase::aircraftTypeSet},
    {"high_performance", "hpf", "types", &AircraftDatabase::highPerfSet},
    {"heavy", "hvy", "types", &AircraftDatabase::heavySet},
    {"large", "lar", "types", &AircraftDatabase::largeSet},
    {"buzjet", "bzj", "types", &AircraftDatabase::buzjetSet},
    {"rotorcraft", "rot", "types", &AircraftDatabase::rotorcraftSet},
    {"cargo_types", "cargo_type", "types", &AircraftDatabase::cargoTypeSet},
}};
constexpr std::array<SetSection, 2> airlineSetSections{{
    {"ICAO_airlines", "ICAO", "codes", &AircraftDatabase::icaoAirlineSet},
    {"cargo_operators", "ICAO", "codes", &AircraftDatabase::cargoOperatorSet},
}};
constexpr SetSection simaddonSection{"simaddonsP3D", "simaddonP3D", "arpts", &AircraftDatabase::simaddonAirportSet};

// The class sets in the order in which a type's class is decided.
struct ClassSet {
  TextSet AircraftDatabase::*set;
  SizeClass sizeClass;
};
// The first set that holds the type wins, so a type listed as both large and heavy is Large.
// cargoTypeSet has no row because it does not decide a size class.
constexpr std::array<ClassSet, 5> classSetOrder{{
    {&AircraftDatabase::largeSet, SizeClass::Large},
    {&AircraftDatabase::heavySet, SizeClass::Heavy},
    {&AircraftDatabase::buzjetSet, SizeClass::Buzjets},
    {&AircraftDatabase::rotorcraftSet, SizeClass::Rotorcraft},
    {&AircraftDatabase::highPerfSet, SizeClass::HighPerf},
}};

// Changes only A to Z and leaves other bytes alone, so UTF-8 sequences survive and the length
// stays the same.
std::string lf_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The section rule: every part of the attribute of every element of the
// section goes into a fresh set, which replaces the table; an empty result is
// an error the user must fix.
void lf_readSetSection(const pugi::xml_document& doc, const SetSection& section, AircraftDatabase& db) {
  TextSet fresh;
  for (const pugi::xml_node element : doc.child(section.section).children(section.element)) {
    for (std::string& part : gf_splitComma(gf_getAttribute(element, section.attribute))) {
      fresh.insert(std::move(part));
    }
  }
  if (fresh.empty()) {
    throw gf_userError<DBASE_TABLE_EMPTY>(section.section, section.element, section.attribute);
  }
  db.*section.table = std::move(fresh);
}

// Sorts the types within a group, while the groups keep document order. Groups are appended, so db
// must come in without any.
void lf_readSimilarTypes(const pugi::xml_document& doc, AircraftDatabase& db) {
  for (const pugi::xml_node element : doc.child("similar_types").children("similar")) {
    std::vector<std::string> group = gf_splitComma(gf_getAttribute(element, "types"));
    std::sort(group.begin(), group.end());
    db.similarGroups.push_back(std::move(group));
  }
}

void lf_readPublishers(const pugi::xml_document& doc, AircraftDatabase& db) {
  std::vector<std::string> namesTexts;
  for (const pugi::xml_node element : doc.child("publishers").children("pub")) {
    namesTexts.push_back(gf_getAttribute(element, "names"));
  }
  // Sorting brings equal texts together for std::unique and also fixes the group order, which
  // decides the match in getPublisherFromFilename. Only whole texts are compared: "A,B" and "B,A"
  // remain two groups.
  std::sort(namesTexts.begin(), namesTexts.end());
  namesTexts.erase(std::unique(namesTexts.begin(), namesTexts.end()), namesTexts.end());
  for (const std::string& names : namesTexts) {
    std::vector<std::string> group = gf_splitAndTrim(names);
    std::vector<std::string> lower;
    lower.reserve(group.size());
    for (const std::string& name : group) lower.push_back(lf_lower(name));
    // The two lists share their index: a name found in the lowered group g is answered from
    // publisherGroups[g]. Push to both or to neither, and move group only after its names have
    // been lowered.
    db.publisherGroups.push_back(std::move(group));
    db.publisherGroupsLower.push_back(std::move(lower));
  }
  gf_log(fmt::format("{} publishers read", db.publisherGroups.size()));
}

// Stores half spans in nautical miles, then derives one value per size class for types without a
// span of their own. Needs aircraftTypeSet and the class sets to be filled already.
void lf_readWingspans(const pugi::xml_document& doc, AircraftDatabase& db) {
  bool anyAccepted = false;
  for (const pugi::xml_node element : doc.child("wingspans").children("wingspan")) {
    const std::string type = gf_getAttribute(element, "type");
    // A missing attribute reads as 0.0, which the check below turns away.
    const double meters = element.attribute("meters").as_double(0.0);
    // A span that is no positive number would give the type no extent at all
    // (or poison the class averages), so it counts as invalid too.
    if (type.empty() || !db.aircraftTypeSet.contains(type) || !std::isfinite(meters) || meters <= 0.0) {
      gf_logWarning(fmt::format("wingspan model {} is not valid, skipped", type));
      continue;
    }
    // For example, 60 meters give 30 / 1852, about 0.0162 NM.
    const double halfSpanNm = meters * 0.5 / METERS_PER_NM;
    // The first span given for a type stays; a repeated element still counts in maxHalfSpan, which
    // is therefore not below any span stored here.
    db.halfSpanByType.try_emplace(type, halfSpanNm);
    db.maxHalfSpan = std::max(db.maxHalfSpan, halfSpanNm);
    anyAccepted = true;
  }

  // Sum and count per class, indexed by the SizeClass value. Two Heavy types with 0.016 and 0.018
  // NM give that class 0.017 NM.
  std::array<double, sizeClassCount> sums{};
  std::array<int, sizeClassCount> counts{};
  if (anyAccepted) {
    for (const auto& [type, halfSpanNm] : db.halfSpanByType) {
      const auto index = static_cast<std::size_t>(db.getSizeClass(type));
      sums[index] += halfSpanNm;
      counts[index] += 1;
    }
  }
  for (std::size_t i = 0; i < sizeClassCount; ++i) {
    // A class without any accepted type takes its typical value from sizeClassTable, which also
    // avoids a division by zero.
    db.sizeClassHalfSpan[i] = counts[i] > 0 ? sums[i] / counts[i] : sizeClassTable[i].typicalHalfSpanNm();
  }
}

void lf_readFixes(const pugi::xml_document& doc, AircraftDatabase& db) {
  for (const pugi::xml_node element : doc.child("fixes").children("fx")) {
    std::string wrong = gf_getAttribute(element, "wro");
    std::string correct = gf_getAttribute(element, "cor");
    // The replacement must be a listed aircraft type, so the type sets have to be read before the
    // fixes. The wrong part is not checked.
    if (correct.empty() || !db.aircraftTypeSet.contains(correct)) {
      gf_logWarning(fmt::format("wrong fix {} -> {}, the latter is not valid", wrong, correct));
      continue;
    }
    // The first fix for a wrong type wins. The key is copied rather than moved because the warning
    // below still prints it.
    if (!db.typeFixes.try_emplace(wrong, std::move(correct)).second) {
      gf_logWarning(fmt::format("wrong part of fix: '{}', already exists, skipped", wrong));
    }
  }
}

// Takes the entries as they stand, in document order, with no check for unknown or repeated
// publishers.
void lf_readThirdparties(const pugi::xml_document& doc, AircraftDatabase& db) {
  for (const pugi::xml_node element : doc.child("thirdpartiesP3D").children("thirdpartieP3D")) {
    db.thirdpartyList.push_back({gf_getAttribute(element, "pub"), gf_splitComma(gf_getAttribute(element, "arpts"))});
  }
}

void lf_readRegistrations(const pugi::xml_document& doc, AircraftDatabase& db) {
  db.registrationRecords.clear();
  db.shortRegistrations.clear();
  const pugi::xml_node section = doc.child("dbase");
  const auto children = section.children("db");
  // Counting walks the elements once before the real pass, so that the table gets its room in one
  // step.
  db.registrationRecords.reserve(static_cast<std::size_t>(std::distance(children.begin(), children.end())));
  for (const pugi::xml_node element : children) {
    std::string registration = gf_getAttribute(element, "reg");
    DbaseRecord record{gf_getAttribute(element, "airl"), gf_getAttribute(element, "type"),
                       gf_getAttribute(element, "opr"), element.attribute("cargo").as_bool(false)};
    // The first record of a registration wins. The registration is copied into the key because the
    // warning and the short list below still use it.
    const auto [it, inserted] = db.registrationRecords.try_emplace(registration, std::move(record));
    if (!inserted) {
      gf_logWarning(fmt::format("regcode {} already exists", registration));
      // Skipping the rest keeps a repeated registration from entering shortRegistrations twice.
      continue;
    }
    // The empty registration occurs in every text; it names no aircraft.
    if (!registration.empty() && registration.size() <= MAX_TITLE_REGISTRATION_CHARS) {
      db.shortRegistrations.push_back(registration);
    }
  }
  gf_log(fmt::format("{} dbase records read", db.registrationRecords.size()));
}

}  // namespace

// --- queries -------------------------------------------------------------

SizeClass AircraftDatabase::getSizeClass(std::string_view type) const {
  // Walks classSetOrder and stops at the first hit. A type in none of these sets, known or not,
  // falls through to Light.
  for (const ClassSet& entry : classSetOrder) {
    if ((this->*entry.set).contains(type)) return entry.sizeClass;
  }
  return SizeClass::Light;
}

bool AircraftDatabase::isKnownType(std::string_view type) const {
  return !type.empty() && aircraftTypeSet.contains(type);
}

// Prefers the type's own span and otherwise uses the value of its size class, so an unlisted type
// is answered with the Light value.
double AircraftDatabase::getHalfWingSpan(std::string_view type) const {
  const auto it = halfSpanByType.find(type);
  if (it != halfSpanByType.end()) return it->second;
  return sizeClassHalfSpan[static_cast<std::size_t>(getSizeClass(type))];
}

bool AircraftDatabase::isIcaoAirline(std::string_view code) const {
  return !code.empty() && icaoAirlineSet.contains(code);
}

// Tries the spellings from gf_getRegcodeVariants in order, dashed forms first. The pointer leads
// into registrationRecords and must not be kept once that table is replaced or destroyed; null
// means no record.
const DbaseRecord* AircraftDatabase::findDbaseRecord(std::string_view registration) const {
  if (registration.empty()) return nullptr;
  for (const std::string& variant : gf_getRegcodeVariants(registration)) {
    const auto it = registrationRecords.find(variant);
    if (it != registrationRecords.end()) return &it->second;
  }
  return nullptr;
}

std::string AircraftDatabase::getRegcodeOperator(std::string_view registration) const {
  const DbaseRecord* record = findDbaseRecord(registration);
  // An empty result covers both an unknown registration and a record without an operator; use
  // findDbaseRecord to tell them apart.
  return record ? record->opr : std::string();
}

std::string AircraftDatabase::getRegcodeAirline(std::string_view registration) const {
  const DbaseRecord* record = findDbaseRecord(registration);
  return record ? record->airl : std::string();
}

// Looks for each short registration as a plain, case-sensitive substring, without regard to word
// boundaries. When several occur, the one that came first in the document is returned, not the one
// that stands first in the text.
std::optional<std::string> AircraftDatabase::findRegcodeInTitle(std::string_view text) const {
  for (const std::string& registration : shortRegistrations) {
    if (text.find(registration) != std::string_view::npos) return registration;
  }
  return std::nullopt;
}

std::string AircraftDatabase::getPublisherFromFilename(std::string_view path, const ScanLogSink& scanLog) const {
  const std::string lowerPath = lf_lower(path);
  // This mark is tested before the publisher groups and so overrides any name that also occurs in
  // the path. It is the only result reported to scanLog, which may be empty.
  if (lowerPath.find(simaddonPathMarkLower) != std::string::npos) {
    if (scanLog) scanLog(fmt::format("from filename => publisher {}", simaddonPublisher));
    return std::string(simaddonPublisher);
  }
  for (std::size_t g = 0; g < publisherGroupsLower.size(); ++g) {
    for (const std::string& name : publisherGroupsLower[g]) {
      // Returns the first name of the group in its original case, whichever name matched. With the
      // group "Alpha,Beta", a path containing "BETA" gives "Alpha". Earlier groups win over later
      // ones.
      if (lowerPath.find(name) != std::string::npos) return publisherGroups[g].front();
    }
  }
  return std::string(unknownPublisher);
}

// Offers dashed spellings for a registration written without a dash: "DABCD" gives "DA-BCD",
// "D-ABCD" and "DABCD", in that order. Texts under five bytes, texts that already have a dash and
// those starting with N, the United States prefix written without one, give only themselves.
std::vector<std::string> gf_getRegcodeVariants(std::string_view registration) {
  std::vector<std::string> variants;
  if (registration.size() >= MIN_VARIANT_REGISTRATION_CHARS && registration.front() != 'N' &&
      registration.find('-') == std::string_view::npos) {
    variants.push_back(fmt::format("{}-{}", registration.substr(0, 2), registration.substr(2)));
    variants.push_back(fmt::format("{}-{}", registration.substr(0, 1), registration.substr(1)));
  }
  // The text as given is always added, so the result is never empty.
  variants.emplace_back(registration);
  return variants;
}

// Cuts at each comma and keeps empty parts: "a,b," gives three parts and an empty text gives one.
// The result thus has at least one part, which getPublisherFromFilename relies on when it calls
// front().
std::vector<std::string> gf_splitAndTrim(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(gf_trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    // After a trailing comma, start equals the text's length; substr accepts that and yields the
    // last, empty part.
    start = comma + 1;
  }
  return parts;
}

// --- reading -------------------------------------------------------------

AircraftDatabase gf_loadDbaseDocument(const pugi::xml_document& doc) {
  // Filled as a local, so an exception from a reader leaves no half-read database with the caller.
  // The type sets must stay ahead of the wingspans and fixes, which look types up in them.
  AircraftDatabase db;
  for (const SetSection& section : typeSetSections) lf_readSetSection(doc, section, db);
  lf_readSimilarTypes(doc, db);
  for (const SetSection& section : airlineSetSections) lf_readSetSection(doc, section, db);
  lf_readPublishers(doc, db);
  lf_readWingspans(doc, db);
  lf_readFixes(doc, db);
  lf_readSetSection(doc, simaddonSection, db);
  lf_readThirdparties(doc, db);
  lf_readRegistrations(doc, db);
  return db;
}

AircraftDatabase gf_loadDbaseXmlFile(const std::filesystem::path& xmlPath) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_file(xmlPath.c_str(), pugi::parse_default, pugi::encoding_auto);
  if (!result) {
    throw gf_userError<DBASE_NOT_READ>(xmlPath.string(), result.description());
  }
  return gf_loadDbaseDocument(doc);
}

// --- process-wide tables -------------------------------------------------

namespace {

// The one database behind the free functions below. It is default-constructed until gf_readDbase
// or gf_setDbase replaces it. No lock is taken here, so callers must not replace it while another
// thread reads.
AircraftDatabase processDbase;


}  // namespace

void gf_readDbase(const DataFileKey& key) {
  if (!std::filesystem::exists(dbaseEncPath) || !gf_streamDecrypt(dbaseEncPath, dbaseXmlPath, key))
    throw gf_userError<DBASE_FILE_FAULT>(gf_dataFileFault(dbaseEncPath));
  // The decrypted file never outlives the read, whatever its outcome.
  try {
    processDbase = gf_loadDbaseXmlFile(dbaseXmlPath);
  } catch (...) {
    gf_removeIfExists(dbaseXmlPath);
    throw;
  }
  gf_removeIfExists(dbaseXmlPath);
}

// Refers to the process-wide object itself, so a reference kept by a caller shows the new contents
// after a replacement.
const AircraftDatabase& gf_dbase() { return processDbase; }

// Replaces all tables at once; record pointers obtained earlier must not be used afterwards.
void gf_setDbase(AircraftDatabase database) { processDbase = std::move(database); }

SizeClass gf_getSizeClass(std::string_view type) { return processDbase.getSizeClass(type); }
bool gf_isKnownType(std::string_view type) { return processDbase.isKnownType(type); }
double gf_getHalfWingSpan(std::string_view type) { return processDbase.getHalfWingSpan(type); }
bool gf_isIcaoAirline(std::string_view code) { return processDbase.isIcaoAirline(code); }
// The pointer is good only until the next gf_readDbase or gf_setDbase; copy the record to keep it
// longer.
const DbaseRecord* gf_findDbaseRecord(std::string_view registration) {
  return processDbase.findDbaseRecord(registration);
}
std::string gf_getRegcodeOperator(std::string_view registration) {
  return processDbase.getRegcodeOperator(registration);
}
std::string gf_getRegcodeAirline(std::string_view registration) { return processDbase.getRegcodeAirline(registration); }
std::optional<std::string> gf_findRegcodeInTitle(std::string_view text) {
  return processDbase.findRegcodeInTitle(text);
}
std::string gf_getPublisherFromFilename(std::string_view path, const ScanLogSink& scanLog) {
  return processDbase.getPublisherFromFilename(path, scanLog);
}

}  // namespace qhv
