/*
 * Builds D-Bus names and paths by string work alone: class bus names from a CLSID's text, typed
 * interface names from cleaned name elements.
 */
#include "names_and_paths.h"

namespace varnel::remoting {
namespace {

// A D-Bus name element: letters, digits and '_', not starting with a digit.
QString NameElement(const std::string& text)
{
    QString element;
    // Works on bytes, so a letter that takes two bytes in UTF-8 becomes "__".
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        element += allowed ? QChar(c) : QChar('_');
    }
    // "3D" becomes "_3D", and an empty text becomes "_", since D-Bus allows no empty element.
    if (element.isEmpty() || element.front().isDigit())
        element.prepend('_');
    return element;
}

} // namespace

QString ClassBusName(const CLSID& clsid)
{
    // "{2F13DEBA-04ED-...}" -> "Class_2F13DEBA_04ED_..."
    QString text = QString::fromStdString(clsid.ToString());
    // Drops the two braces, leaving 36 of 38 characters.
    text = text.mid(1, text.size() - 2).replace('-', '_');
    return QStringLiteral("org.varnel.Running.Class_") + text;
}

QString ObjectPath(uint64_t number)
{
    return kObjectsPath + '/' + QString::number(number);
}

QString TypedInterfaceName(const std::string& library, const std::string& interfaceName)
{
    return QStringLiteral("org.varnel.") + NameElement(library) + '.' + NameElement(interfaceName);
}

} // namespace varnel::remoting
