#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace varnel::test {

// The first accessible object named name in the window titled windowTitle, as a screen
// reader walks the window's tree; null when there is none, and then seen lists the names
// that were there.
inline QAccessibleInterface* FindAccessible(const QString& windowTitle, const QString& name, QStringList* seen = nullptr)
{
    std::vector<QAccessibleInterface*> pending;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->windowTitle() == windowTitle)
            pending.push_back(QAccessible::queryAccessibleInterface(widget));
    while (!pending.empty()) {
        QAccessibleInterface* accessible = pending.back();
        pending.pop_back();
        if (accessible->text(QAccessible::Name) == name)
            return accessible;
        if (seen)
            *seen << accessible->text(QAccessible::Name);
        for (int i = 0; i < accessible->childCount(); ++i)
            pending.push_back(accessible->child(i));
    }
    return nullptr;
}

// What a screen reader reads after the name of that object: its description; "<none>"
// when there is no such object.
inline QString AccessibleDescription(const QString& windowTitle, const QString& name)
{
    QAccessibleInterface* accessible = FindAccessible(windowTitle, name);
    return accessible ? accessible->text(QAccessible::Description) : QStringLiteral("<none>");
}

} // namespace varnel::test
