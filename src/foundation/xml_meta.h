// The meta block of the XML files that the program writes for itself and
// reads back (stand files, LiveriesScanned.xml): a top-level <meta> with one
// <info name=".." value=".."/> per entry, saying which program wrote the
// file, in which version, on which date, and for which simulator. Stand files
// are used only when the block names author, date and version.
#pragma once

#include <string_view>

#include <pugixml.hpp>

#include "foundation/setting_classes.h"

namespace qhv {

// The simulator family the program's files are written for; it names the
// simulator entry of the block.
inline constexpr std::string_view simulatorName = "P3D";
inline constexpr std::string_view simulatorFamily = "v5/v6";

// Appends the block to parent (the document): author, version, date,
// copyright and the simulator entry, in that order, each only when the one
// before was written. True when every entry was written.
bool gf_writeMeta(pugi::xml_node parent);

// Appends <info name=nameIn value=valueIn/> to meta.
bool gf_appendInfo(pugi::xml_node meta, std::string_view nameIn, std::string_view valueIn);

// Reads the entry named like holder from the document's top-level <meta>
// into holder's value (empty when it is missing); true when it was there.
bool gf_readMetaInfo(const pugi::xml_document& document, StringParameter& holder);

// The acceptance check of the program's own files: author, date and version
// are read, in that order, into the holders of the catalogue; true when all
// three were there.
bool gf_metaAccepted(const pugi::xml_document& document);

}  // namespace qhv
