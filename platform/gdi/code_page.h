#pragma once

#include <string>
#include <string_view>

namespace varnel {

// Text in the system's single-byte code page (Latin-1 here), from the programs' UTF-8:
// one byte per character, '?' for a character the page cannot show.
std::string ToSingleByteCodePage(std::string_view utf8);

} // namespace varnel
