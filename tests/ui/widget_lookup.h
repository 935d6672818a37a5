#pragma once

#include <QApplication>
#include <QWidget>

namespace varnel::ui::test {

// The Qt window of the form captioned title; the programs never see it, the tests look.
inline QWidget* WindowTitled(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->windowTitle() == title)
            return widget;
    return nullptr;
}

// The first child of type T under a form's window.
template <typename T>
T* ChildOf(const QString& formTitle)
{
    QWidget* window = WindowTitled(formTitle);
    return window ? window->findChild<T*>() : nullptr;
}

} // namespace varnel::ui::test
