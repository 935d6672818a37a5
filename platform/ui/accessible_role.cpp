#include "ui/accessible_role.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace varnel::ui {
namespace {

constexpr char kRoleProperty[] = "varnelAccessibleRole";

QAccessibleInterface* InterfaceWithRole(const QString& /*className*/, QObject* object)
{
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void SetAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    // Qt asks the factory installed last first, so this one must come after the one that
    // QApplication installs for its widgets; a widget exists only once that is there.
    static const bool installed = (QAccessible::installFactory(&InterfaceWithRole), true);
    (void)installed;
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace varnel::ui
