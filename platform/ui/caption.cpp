/*
 * Converts captions in one pass over their "&" marks; the spoken form is derived from the shown
 * one.
 */
#include "ui/caption.h"

namespace varnel::ui {

QString ToQtCaption(const std::string& caption)
{
    const QString text = QString::fromStdString(caption);
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            shown += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            shown += u"&&";
            // Steps over the pair's second "&": "&&&A" gives "&&A", the third mark being dropped.
            ++i;
        }
    }
    return shown;
}

QString AccessibleCaption(const std::string& caption)
{
    return ToQtCaption(caption).replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
}

} // namespace varnel::ui
