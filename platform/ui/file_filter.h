#pragma once

#include <string>
#include <vector>

namespace varnel::ui {

// The name filters of a file dialog from the platform's filter property: pairs of a
// description and a pattern, all separated by "|"; a pattern may list several, separated
// by ";". Each pair becomes Qt's "description (pattern pattern ...)", or the description
// alone when it already ends in those patterns in parentheses. "" gives no filter. An odd
// number of parts is refused with a RuntimeError (invalid property value).
//   "Pictures (*.bmp)|*.bmp"  ->  {"Pictures (*.bmp)"}
//   "Text|*.txt;*.log"        ->  {"Text (*.txt *.log)"}
std::vector<std::string> ToQtNameFilters(const std::string& filter);

} // namespace varnel::ui
