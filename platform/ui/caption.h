#pragma once

#include <QString>

#include <string>

namespace varnel::ui {

// The text a control shows for a caption of the platform: "&&" stands for one "&", and a
// single "&" (which would mark an access key there) is not shown. No access key is made:
// every "&" that remains is escaped, so Qt makes no mnemonic of it either.
QString ToQtCaption(const std::string& caption);

} // namespace varnel::ui
