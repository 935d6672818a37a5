/*
 * Matches late-bound calls to the virtual functions of a dual interface, using the members listed
 * in its type information. The constructor pairs that member list with the slot table once and
 * keeps the result in slotIndexOfMember_. Resolve later uses a member's position in the list to
 * look up its slot index, so the two must stay parallel. A caller can turn a name into a DISPID
 * with GetIDsOfNames and pass it on to Resolve, which checks the arguments and fills a Call for
 * Dispatcher::Invoke to run.
 */
#include "dispatch.h"

#include "runtime/runtime_error.h"

#include <QString>

#include <algorithm>

namespace varnel {
namespace {

bool IsRetval(const ParameterInfo& parameter) { return (parameter.flags & PARAMFLAG_FRETVAL) != 0; }

// The return value is declared as a parameter, but the caller does not pass it among the
// arguments. A member with two inputs and a retval therefore counts as 2.
size_t ArgumentCount(const MemberInfo& member)
{
    return static_cast<size_t>(std::count_if(member.parameters.begin(), member.parameters.end(),
                                             [](const ParameterInfo& p) { return !IsRetval(p); }));
}

bool HasResult(const MemberInfo& member)
{
    return std::any_of(member.parameters.begin(), member.parameters.end(), IsRetval);
}

bool NamedArgumentsFit(const MemberInfo& member, const DISPPARAMS& params)
{
    if (params.cNamedArgs == 0)
        return true;
    // The new value of a put may arrive as a single named argument. It is still part of cArgs, so
    // Resolve's count check covers it.
    const bool isPut = member.kind == InvokeKind::PropertyPut || member.kind == InvokeKind::PropertyPutRef;
    return isPut && params.cNamedArgs == 1 && params.rgdispidNamedArgs &&
           params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
}

std::string Describe(const TypeInfoData& type, const std::string& problem)
{
    return "The dispatch table of " + type.name + " does not match its type library: " + problem;
}

} // namespace

DispatchRouter::DispatchRouter(ComPtr<ITypeInfo> info, const std::vector<uint32_t>& implementedSlots)
    : info_(std::move(info))
{
    const TypeInfoData& type = info_->Type();
    std::vector<bool> slotUsed(implementedSlots.size(), false);
    for (const MemberInfo& member : type.members) {
        // A member without a slot still takes an entry, which keeps the positions parallel;
        // Resolve answers DISP_E_MEMBERNOTFOUND for it.
        if (!member.vtableSlot) {
            slotIndexOfMember_.push_back(std::nullopt);
            continue;
        }
        const auto found = std::find(implementedSlots.begin(), implementedSlots.end(), *member.vtableSlot);
        if (found == implementedSlots.end())
            throw RuntimeError(E_UNEXPECTED, Describe(type, member.name + " lives in slot " +
                                                                std::to_string(*member.vtableSlot) +
                                                                ", which the interface does not implement"));
        // The index is the position in the table, not the slot number: with implemented slots {7,
        // 8, 10}, slot 10 gives index 2.
        const auto index = static_cast<size_t>(found - implementedSlots.begin());
        slotUsed[index] = true;
        slotIndexOfMember_.push_back(index);
    }
    for (size_t i = 0; i < implementedSlots.size(); ++i)
        if (!slotUsed[i])
            throw RuntimeError(E_UNEXPECTED, Describe(type, "slot " + std::to_string(implementedSlots[i]) +
                                                                ", which the interface implements, belongs to no member"));
}

HRESULT DispatchRouter::GetTypeInfoCount(uint32_t* count) const
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

// The caller gets a reference of its own: the temporary ComPtr adds one and Detach hands it over
// without releasing it.
HRESULT DispatchRouter::GetTypeInfo(uint32_t index, ITypeInfo** info) const
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = ComPtr<ITypeInfo>(info_).Detach();
    return S_OK;
}

HRESULT DispatchRouter::GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids) const
{
    if (!names || !ids)
        return E_POINTER;
    if (count == 0 || !names[0])
        return E_INVALIDARG;
    // Filled before the lookup, so the ids after the first stay DISPID_UNKNOWN even when the
    // member is found.
    std::fill(ids, ids + count, DISPID_UNKNOWN);
    const QString wanted = QString::fromUtf16(names[0]);
    const auto& members = info_->Type().members;
    const auto found = std::find_if(members.begin(), members.end(), [&](const MemberInfo& member) {
        return wanted.compare(QString::fromStdString(member.name), Qt::CaseInsensitive) == 0;
    });
    if (found == members.end())
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->id;
    // The library's parameters carry no names, so any parameter name is unknown.
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchRouter::Resolve(DISPID member, uint16_t flags, const DISPPARAMS* params, Call* call) const
{
    const DISPPARAMS none;
    const DISPPARAMS& given = params ? *params : none;
    const auto& members = info_->Type().members;
    const auto named = [&](const MemberInfo& candidate) {
        return candidate.id == member && (flags & static_cast<uint16_t>(candidate.kind)) != 0;
    };
    // Combined flags (get | put) name several members; the one the arguments fit is meant.
    auto found = std::find_if(members.begin(), members.end(), [&](const MemberInfo& candidate) {
        return named(candidate) && NamedArgumentsFit(candidate, given) && given.cArgs == ArgumentCount(candidate);
    });
    // Nothing fits in shape, so the first member with the right id and kind is taken, and the
    // checks below name the mismatch. One argument to a getter that takes none ends in
    // DISP_E_BADPARAMCOUNT.
    if (found == members.end())
        found = std::find_if(members.begin(), members.end(), named);
    if (found == members.end())
        return DISP_E_MEMBERNOTFOUND;
    const std::optional<size_t> slotIndex = slotIndexOfMember_[static_cast<size_t>(found - members.begin())];
    if (!slotIndex)
        return DISP_E_MEMBERNOTFOUND;
    if (!NamedArgumentsFit(*found, given))
        return DISP_E_PARAMNOTFOUND;
    if (given.cArgs != ArgumentCount(*found))
        return DISP_E_BADPARAMCOUNT;
    if (given.cArgs != 0 && !given.rgvarg)
        return E_INVALIDARG;
    // The call is written only from here on, so a failed check leaves it as it was.
    call->slotIndex = *slotIndex;
    call->hasResult = HasResult(*found);
    call->arguments.clear();
    // For f(a, b) rgvarg[0] is b and rgvarg[1] is a; i runs 2, 1 and yields a, b. The pointers
    // lead into the caller's array, which must outlive the call.
    for (uint32_t i = given.cArgs; i > 0; --i)
        call->arguments.push_back(&given.rgvarg[i - 1]);
    return S_OK;
}

} // namespace varnel
