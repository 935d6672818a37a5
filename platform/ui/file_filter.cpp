/*
 * Converts a "|"-separated filter into Qt name filters, taking the parts two by two: QtPatterns
 * rewrites the pattern list and QtNameFilter joins it to its description.
 */
#include "ui/file_filter.h"

#include "runtime/runtime_error.h"

#include <QString>
#include <QStringList>

namespace varnel::ui {
namespace {

QString QtPatterns(const QString& pattern)
{
    QStringList patterns = pattern.split(u';', Qt::SkipEmptyParts);
    for (QString& each : patterns)
        each = each.trimmed();
    // Trimming can leave blanks that SkipEmptyParts did not see: "*.txt; ;*.log" still becomes
    // "*.txt *.log".
    patterns.removeAll(QString());
    return patterns.join(u' ');
}

QString QtNameFilter(const QString& description, const QString& pattern)
{
    const QString patterns = QtPatterns(pattern);
    const QString trimmed = description.trimmed();
    if (trimmed.endsWith(QStringLiteral("(%1)").arg(patterns)))
        return trimmed;
    // One call fills both markers, so a "%2" inside the description stays as text.
    return QStringLiteral("%1 (%2)").arg(trimmed, patterns);
}

} // namespace

std::vector<std::string> ToQtNameFilters(const std::string& filter)
{
    if (filter.empty())
        return {};
    // Empty parts are kept, so "A|*.a|" counts as three and is refused.
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    if (parts.size() % 2 != 0)
        throw RuntimeError(errors::InvalidPropertyValue,
                           "Invalid property value: the filter '" + filter + "' pairs no pattern with its last description");
    std::vector<std::string> filters;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        filters.push_back(QtNameFilter(parts[i], parts[i + 1]).toStdString());
    return filters;
}

} // namespace varnel::ui
