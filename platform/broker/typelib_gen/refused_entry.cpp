/*
 * Finds the entry that makes the reader refuse a library by trial: it takes out one entry at a
 * time, hands the rest to LoadTypeLibrary and names the entry whose absence turns the answer to
 * yes. RefusedEntry first tries the members and implemented interfaces of each type, then whole
 * types. Each trial works on copies and serialises and reads the whole library again, so the cost
 * grows with the number of entries times the library's size.
 */
#include "refused_entry.h"

#include "generation_error.h"

#include "broker/type_library.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace varnel::typelib_gen {
namespace {

bool IsReadable(const QJsonObject& library)
{
    return LoadTypeLibrary(QJsonDocument(library).toJson()).has_value();
}

std::string NameOf(const QJsonValue& entry)
{
    return entry.toObject()["name"].toString().toStdString();
}

QJsonObject WithTypes(QJsonObject library, const QJsonArray& types)
{
    library["types"] = types;
    return library;
}

QJsonArray Without(QJsonArray list, qsizetype index)
{
    list.removeAt(index);
    return list;
}

// A member or an implemented interface of types[index] whose removal makes the library
// readable. The search runs from the end: of two entries that clash, the later one is
// usually the one just added.
std::optional<std::string> RefusedListEntry(const QJsonObject& library, qsizetype index)
{
    const QJsonArray types = library["types"].toArray();
    const QJsonObject type = types[index].toObject();
    const std::string typeEntry = TypeEntry(static_cast<size_t>(index), NameOf(type));
    for (const char* list : {"members", "implements"}) {
        const QJsonArray entries = type[list].toArray();
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            QJsonObject smaller = type;
            smaller[list] = Without(entries, i);
            QJsonArray changed = types;
            changed[index] = smaller;
            // Just one entry is missing per trial, so with two independent errors no trial here
            // succeeds.
            if (!IsReadable(WithTypes(library, changed)))
                continue;
            // An entry without an invoke text is named by its list and place alone, with no empty
            // parentheses.
            const std::string invoke = entries[i].toObject()["invoke"].toString().toStdString();
            return invoke.empty() ? ListEntry(typeEntry, list, static_cast<size_t>(i), NameOf(entries[i]))
                                  : MemberEntry(typeEntry, static_cast<size_t>(i), NameOf(entries[i]), invoke);
        }
    }
    return std::nullopt;
}

// types[index] removed, with every class's mention of it, so that only the type itself is judged.
QJsonArray TypesWithout(const QJsonArray& types, qsizetype index)
{
    const QString name = types[index].toObject()["name"].toString();
    QJsonArray rest;
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (i == index)
            continue;
        QJsonObject type = types[i].toObject();
        QJsonArray implemented;
        for (const QJsonValue& entry : type["implements"].toArray())
            if (entry.toObject()["name"].toString() != name)
                implemented.append(entry);
        // A type without the key must not gain one, or the trial would change more than the
        // removed type.
        if (type.contains("implements"))
            type["implements"] = implemented;
        rest.append(type);
    }
    return rest;
}

} // namespace

std::string RefusedEntry(const QJsonObject& library)
{
    const QJsonArray types = library["types"].toArray();
    for (qsizetype i = types.size() - 1; i >= 0; --i)
        if (const auto entry = RefusedListEntry(library, i))
            return *entry;
    // Whole types are tried once no inner entry helps. If types[0] and types[2] clash, so that
    // removing either helps, types[2] is named.
    for (qsizetype i = types.size() - 1; i >= 0; --i)
        if (IsReadable(WithTypes(library, TypesWithout(types, i))))
            return TypeEntry(static_cast<size_t>(i), NameOf(types[i]));
    return "the library's own fields or its imports";
}

} // namespace varnel::typelib_gen
