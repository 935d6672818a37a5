#pragma once

#include "ref_count.h"
#include "unknown.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace varnel {

// A counting reference. Construction from a raw pointer adds a reference; Adopt takes
// one that the caller already owns (an out-parameter, a fresh object). put() hands an
// out-parameter slot to a function that returns a referenced pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* pointer) : pointer_(pointer) { AddRefIfAny(); }
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) { AddRefIfAny(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    template <typename U>
    ComPtr(const ComPtr<U>& other) : pointer_(other.get()) { AddRefIfAny(); }
    ~ComPtr()
    {
        static_assert(!PublicReferenceCount<T>, "AddRef and Release of a counted object are for RefCount only");
        Reset();
    }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    static ComPtr Adopt(T* referenced)
    {
        ComPtr result;
        result.pointer_ = referenced;
        return result;
    }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    T& operator*() const { return *pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    T** put()
    {
        Reset();
        return &pointer_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    void Reset()
    {
        if (T* old = std::exchange(pointer_, nullptr))
            RefCount::Release(old);
    }

    [[nodiscard]] T* Detach() { return std::exchange(pointer_, nullptr); }

    // QueryInterface for another interface, by the IID declared with it; empty when the
    // object does not have it.
    template <typename U>
    ComPtr<U> As() const
    {
        ComPtr<U> result;
        if (pointer_)
            pointer_->QueryInterface(InterfaceId<U>::Get(), result.put_void());
        return result;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.pointer_ == b.pointer_; }

private:
    void AddRefIfAny()
    {
        if (pointer_)
            RefCount::AddRef(pointer_);
    }

    T* pointer_ = nullptr;
};

// The reference count of an object implemented in C++. It starts at one, owned by the
// ComPtr that MakeObject returns, so references taken and dropped inside a constructor
// cannot destroy the object half-built.
template <typename Interface>
class RefCounted : public Interface {
protected:
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override
    {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    uint32_t references_ = 1;

    friend class RefCount;
};

// QueryInterface for an object that hands out the same pointer, self, for each of iids.
template <typename Interface>
HRESULT QueryOneInterface(Interface* self, const IID& iid, void** object, std::initializer_list<IID> iids)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (std::find(iids.begin(), iids.end(), iid) == iids.end())
        return E_NOINTERFACE;
    RefCount::AddRef(self);
    *object = self;
    return S_OK;
}

template <typename T, typename... Args>
ComPtr<T> MakeObject(Args&&... args)
{
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

} // namespace varnel
