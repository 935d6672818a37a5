#pragma once

#include "com_ptr.h"
#include "connection_point.h"

#include <functional>
#include <utility>

namespace varnel {

// The receiving end of one source interface, independent of the object's type: a sink
// that runs the owner's handlers, connected to at most one object at a time.
class EventConnection {
public:
    explicit EventConnection(const IID& sourceInterface);
    ~EventConnection();
    EventConnection(const EventConnection&) = delete;
    EventConnection& operator=(const EventConnection&) = delete;

    // Runs handler, with no arguments, whenever the connected object raises event.
    void OnEvent(DISPID event, std::function<void()> handler);

    // Connects to source (which may be null: connect to nothing), then cuts the previous
    // connection. Throws RuntimeError when source has no connection point for the
    // interface; the previous connection then stays.
    void ConnectTo(IUnknown* source);

private:
    class Sink;

    ComPtr<Sink> sink_;
    ComPtr<IConnectionPoint> point_;
    uint32_t cookie_ = 0;
};

// A reference to an object that also receives the object's events, like a module-level
// variable declared to receive events. T names its source interface through a static
// T::SourceInterface(). Assigning an object connects the handlers to it and cuts them
// from the previous object; destruction cuts them and releases the object.
//   EventReference<MyImage> mImg;  mImg.OnEvent(1, [this] { ... });  mImg = image;
template <typename T>
class EventReference {
public:
    EventReference() : connection_(T::SourceInterface()) {}

    void OnEvent(DISPID event, std::function<void()> handler) { connection_.OnEvent(event, std::move(handler)); }

    EventReference& operator=(ComPtr<T> object)
    {
        if (object == object_)
            return *this;
        // Asked for, not converted: an object may reach IUnknown through several bases.
        ComPtr<IUnknown> source;
        if (object)
            object->QueryInterface(IID_IUnknown, source.put_void());
        connection_.ConnectTo(source.get());
        // The old object may run its destruction here; the handlers are already cut from it.
        std::swap(object_, object);
        return *this;
    }
    EventReference& operator=(std::nullptr_t) { return *this = ComPtr<T>(); }

    T* get() const { return object_.get(); }
    T* operator->() const { return object_.get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }
    const ComPtr<T>& object() const { return object_; }

private:
    // Declared in this order so that destruction cuts the connection before it releases
    // the object.
    ComPtr<T> object_;
    EventConnection connection_;
};

} // namespace varnel
