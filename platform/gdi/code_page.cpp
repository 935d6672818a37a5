/*
 * Converts UTF-8 to Latin-1 by way of QString, with explicit lengths so that embedded NULs
 * survive.
 */
#include "gdi/code_page.h"

#include <QByteArray>
#include <QString>

namespace varnel {

std::string ToSingleByteCodePage(std::string_view utf8)
{
    const QByteArray bytes = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace varnel
