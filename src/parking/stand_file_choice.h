// Which stand file serves an airport: a link file or a generated file of the
// airport scanner in airports/my_thirdparty or airports/my_ORBX, else the
// archived file of the maker's download server when the airport list says
// there is one; and where the airport's learned file lies, for reading and
// saving alike. Paths are relative to the working folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qhv {

inline const std::filesystem::path thirdpartyStandFolder{"airports/my_thirdparty"};
inline const std::filesystem::path orbxStandFolder{"airports/my_ORBX"};
inline const std::filesystem::path learnedStandFolder{"airports/learned"};

// The archived file a link file names: its first line, trailing white space
// cut, up to and including the first ".xml". Only a name of the form
// archive/stock/X.xml, archive/simaddon/X.xml or
// archive/thirdparty/<publisher>/X.xml (X an airport code of letters and
// digits; blanks in the publisher written "%20", no other escapes) is taken.
// False when the file is missing or holds no such name.
bool readLinkFile(const std::filesystem::path& path, std::string& name);

// The stand file of the airport CODE: a valid link file's archived name, or
// the path of a generated file (my_thirdparty first, then my_ORBX, each link
// before file), or "archive/stock/<CODE>.xml" when the airport list knows a
// stand file for it; empty when none.
std::string gf_standFileName(std::string_view code);

// One of the four files exists (a link file need not be valid), or the
// airport list knows a stand file for the airport.
bool gf_isStandFileAvailable(std::string_view code);

// TEXT as one file or folder name: every character that would separate or
// escape a path, or that Windows refuses in a name, becomes '_'; trailing
// dots and blanks are cut; nothing left, ".", or ".." gives "_".
std::string gf_safePathComponent(std::string_view text);

// The learned file of the airport CODE whose stand file is STAND_FILE_NAME
// (as `gf_standFileName` gives it) with the publisher PUBLISHER:
// airports/learned/stock or .../simaddon for those publishers, else
// airports/learned/thirdparty/<publisher>; without a publisher the folder
// follows the stand file (archive/stock, archive/simaddon,
// archive/thirdparty/<publisher>, my_ORBX as simaddon, my_thirdparty as
// thirdparty). The file is CODE + ".xml". Empty for an empty stand file name.
std::filesystem::path gf_learnedFilePath(std::string_view code, std::string_view publisher,
                                         std::string_view standFileName);

}  // namespace qhv
