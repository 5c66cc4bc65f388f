// Text that comes from outside the program (datagrams, messages of parsers
// fed with outside bytes, names of files) as it may appear in a log line or
// on the status line: one filter keeps printable UTF-8 and replaces control
// characters and bytes that are not valid UTF-8 with '?', so no outside text
// can break a log line, forge one or make Log.txt invalid UTF-8. Echoes of a
// whole datagram or message are also cut to a readable length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qhv {

// The most characters of an outside text that one log line echoes.
inline constexpr std::size_t ECHO_MAX_CHARS = 200;

// TEXT with every control character (below blank, DEL, U+0080..U+009F) and
// every byte that does not belong to a valid UTF-8 sequence replaced by '?'.
std::string gf_printableText(std::string_view text);

// gf_printableText of TEXT cut to ECHO_MAX_CHARS characters; a cut text ends
// in "..." after them.
std::string gf_echoText(std::string_view text);

// The length of the valid UTF-8 sequence at the start of TEXT (1 to 4), or 0
// when TEXT does not start with one (overlong forms and surrogates are not
// valid).
std::size_t gf_utf8SequenceLength(std::string_view text);

}  // namespace qhv
