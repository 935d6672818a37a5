/*
 * Presents one entry of a loaded type library as an ITypeInfo object. Each object shares ownership
 * of the whole library and keeps an index into it, so the references it hands out stay good as
 * long as the object does.
 */
#include "type_library.h"

#include <algorithm>
#include <utility>

namespace varnel {

const IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

class TypeInfo final : public RefCounted<ITypeInfo> {
public:
    TypeInfo(std::shared_ptr<const TypeLibraryData> library, size_t index)
        : library_(std::move(library)), index_(index)
    {
    }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QueryOneInterface<ITypeInfo>(this, iid, object, {IID_IUnknown, IID_ITypeInfo});
    }

    // The index is not checked here or in CreateTypeInfo, so the caller must pass one below
    // types.size().
    const TypeInfoData& Type() const override { return library_->types[index_]; }
    const TypeLibraryData& Library() const override { return *library_; }

private:
    std::shared_ptr<const TypeLibraryData> library_;
    size_t index_;
};

} // namespace

const TypeInfoData* FindType(const TypeLibraryData& library, std::string_view name)
{
    const auto found = std::find_if(library.types.begin(), library.types.end(),
                                    [&](const TypeInfoData& type) { return type.name == name; });
    // Points into library.types, so it must not outlive the library or a change to that vector.
    return found == library.types.end() ? nullptr : &*found;
}

ComPtr<ITypeInfo> CreateTypeInfo(std::shared_ptr<const TypeLibraryData> library, size_t index)
{
    return ComPtr<ITypeInfo>::Adopt(new TypeInfo(std::move(library), index));
}

} // namespace varnel
