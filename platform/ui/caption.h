#pragma once

#include <QString>

#include <string>

namespace varnel::ui {

// The text a control shows for a caption of the platform: "&&" stands for one "&", and a
// single "&" (which would mark an access key there) is not shown. No access key is made:
// every "&" that remains is escaped, so Qt makes no mnemonic of it either.
QString ToQtCaption(const std::string& caption);

// What a screen reader says for a caption: the text as shown, with one "&" for "&&" and
// without the blanks around it, which a caption may carry only to pad its button.
QString AccessibleCaption(const std::string& caption);

} // namespace varnel::ui
