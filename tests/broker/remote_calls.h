#pragma once

#include "broker/com_ptr.h"
#include "broker/variant.h"

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::test {

class BusMonitor;

// MyImage on the bus, as tools name it.
inline constexpr DISPID kImageDataId = 0x68030000;
inline const QString kImageInterface = QStringLiteral("org.varnel.Varnel._MyImage");
inline const QString kDispatch = QStringLiteral("org.varnel.Broker.Dispatch");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kTablePath = QStringLiteral("/org/varnel/RunningObjectTable");
inline const QString kTable = QStringLiteral("org.varnel.Broker.RunningObjectTable");

// The newest object of the class, as GetActiveObject hands it out, asked for IDispatch.
ComPtr<IDispatch> LookUp(const char* clsid, HRESULT* hr = nullptr);

// Late-bound property access by name, as a client program does it.
HRESULT GetByName(IDispatch* object, std::u16string_view name, Variant* value);
HRESULT PutByName(IDispatch* object, std::u16string_view name, const VARIANT& value);

// A two-dimensional VT_I4 array of width x height values (bounds 0..width-1, 0..height-1);
// value(x, y) fills it.
Variant Int32Grid(uint32_t width, uint32_t height, const std::function<int32_t(uint32_t, uint32_t)>& value);
// The element type, bounds (dimension 1 first) and data block of an array variant.
struct ArrayShape {
    VARTYPE elementType = VT_EMPTY;
    std::vector<std::pair<int32_t, uint32_t>> bounds; // lower bound, count
    std::vector<uint8_t> data;
    bool operator==(const ArrayShape&) const = default;
};
ArrayShape ShapeOf(const VARIANT& value);

// The calls this process's broker sent to other programs' objects and tables and the bus
// daemon's questions about names, in order, as monitor saw them: what a lookup and its
// calls cost in messages.
std::vector<std::string> BrokerCallsSeen(const BusMonitor& monitor);

// One raw call to a peer, with a bound, as another program on the bus might send it.
QDBusMessage CallPeer(const QString& service, const QString& path, const QString& interfaceName,
                      const QString& member, const QVariantList& arguments);

} // namespace varnel::test
