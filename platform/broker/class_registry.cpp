#include "class_registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace varnel {
namespace {

// A programmatic identifier becomes a file name, so it is held to the platform's form:
// a letter first, then letters, digits, dots and underscores, at most 39 characters. No
// slash, no "." or "..": it can never name a path outside the registry folder. The
// platform's lookup ignores case, so the file name is the identifier in lower case.
std::optional<QString> FileNameOf(std::u16string_view progId)
{
    constexpr size_t kMaximumLength = 39;
    auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (progId.empty() || progId.size() > kMaximumLength || !isLetter(progId.front()))
        return std::nullopt;
    for (const char16_t c : progId)
        if (!isLetter(c) && !isDigit(c) && c != u'.' && c != u'_')
            return std::nullopt;
    return QString::fromUtf16(progId.data(), static_cast<qsizetype>(progId.size())).toLower();
}

// $XDG_DATA_HOME when it is an absolute path (the base directory rules ignore any other
// value), else ~/.local/share.
QString RegistryFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/varnel/classes");
}

// Entries hold no identifier in its own case (file names are folded), so the names this
// process used are remembered instead.
class KnownNames {
public:
    void Remember(std::u16string_view progId, const CLSID& clsid)
    {
        const std::lock_guard lock(mutex_);
        names_.try_emplace(clsid, progId);
    }
    std::u16string Of(const CLSID& clsid) const
    {
        const std::lock_guard lock(mutex_);
        const auto known = names_.find(clsid);
        return known == names_.end() ? std::u16string() : known->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<CLSID, std::u16string> names_;
};

KnownNames& Known()
{
    static KnownNames known;
    return known;
}

// An entry is the braced class identifier on one line; nothing longer is read.
constexpr qint64 kEntryLimit = 64;

} // namespace

HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = GUID_NULL;
    if (!progId)
        return E_INVALIDARG;
    const auto fileName = FileNameOf(progId);
    if (!fileName)
        return CO_E_CLASSSTRING;
    QFile entry(RegistryFolder() + u'/' + *fileName);
    if (!entry.open(QIODevice::ReadOnly))
        return CO_E_CLASSSTRING;
    const auto parsed = GUID::Parse(entry.read(kEntryLimit).trimmed().toStdString());
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    Known().Remember(progId, *clsid);
    return S_OK;
}

HRESULT RegisterProgID(std::u16string_view progId, const CLSID& clsid)
{
    const auto fileName = FileNameOf(progId);
    if (!fileName)
        return CO_E_CLASSSTRING;
    const QString folder = RegistryFolder();
    if (!QDir().mkpath(folder))
        return E_FAIL;
    // Written whole to a temporary file and renamed over the entry: a reader sees the old
    // mapping or the new one, never half of one.
    QSaveFile entry(folder + u'/' + *fileName);
    if (!entry.open(QIODevice::WriteOnly))
        return E_FAIL;
    entry.write(QByteArray::fromStdString(clsid.ToString() + "\n"));
    if (!entry.commit())
        return E_FAIL;
    Known().Remember(progId, clsid);
    return S_OK;
}

std::u16string ProgIDOfCLSID(const CLSID& clsid) { return Known().Of(clsid); }

} // namespace varnel
