/*
 * Turns a loaded library into the names and slot numbers that the writer prints. PlanLibrary walks
 * the types once: each gets an identifier constant, and those of kind Interface also get a plan
 * whose members are checked one by one against the vtable order. The entry text passed down serves
 * the error messages. The first entry that cannot be expressed throws, so a caller gets a complete
 * plan or none.
 */
#include "interface_plan.h"

#include "cpp_identifier.h"
#include "generation_error.h"

#include <algorithm>

namespace varnel::typelib_gen {
namespace {

// The first own slot: IUnknown's three and IDispatch's four come first.
constexpr uint32_t kFirstOwnSlot = 7;

const char* InvokeName(InvokeKind kind)
{
    switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "propget";
    case InvokeKind::PropertyPut: return "propput";
    case InvokeKind::PropertyPutRef: return "propputref";
    }
    return "?";
}

std::string MethodPrefix(InvokeKind kind)
{
    switch (kind) {
    case InvokeKind::PropertyGet: return "get_";
    case InvokeKind::PropertyPut: return "put_";
    case InvokeKind::PropertyPutRef: return "putref_";
    case InvokeKind::Method: break;
    }
    return "";
}

// Counts arguments and result apart: two plain parameters and then a retval give argumentCount 2
// and hasResult true.
SlotPlan PlanSlot(const MemberInfo& member, uint32_t expectedSlot, const std::string& entry)
{
    if (!IsCppIdentifier(member.name))
        throw GenerationError(entry + ": the name is not an ASCII C++ identifier");
    if (member.vtableSlot != expectedSlot)
        throw GenerationError(entry + ": it claims slot " + std::to_string(*member.vtableSlot) +
                              ", but in the list's order it is slot " + std::to_string(expectedSlot) +
                              "; list the members in slot order from 7");
    // The argument names start empty; NameParameters may fill them later.
    SlotPlan plan{expectedSlot, member.id, MethodPrefix(member.kind) + member.name, 0, false, {}};
    const auto variantPointer = static_cast<VARTYPE>(VT_VARIANT | VT_BYREF);
    for (size_t i = 0; i < member.parameters.size(); ++i) {
        const ParameterInfo& parameter = member.parameters[i];
        const std::string place = entry + ", parameters[" + std::to_string(i) + "]";
        // The comparison is exact, so a VT_VARIANT without VT_BYREF is refused too.
        if (parameter.type != variantPointer)
            throw GenerationError(place + ": the glue passes VARIANT* parameters only");
        // An earlier pass of this loop set hasResult, so this refuses a second retval as well as
        // an argument after the first.
        if (plan.hasResult)
            throw GenerationError(place + ": it follows the retval parameter, which must be the last");
        if (parameter.flags & PARAMFLAG_FRETVAL)
            plan.hasResult = true;
        else
            ++plan.argumentCount;
    }
    return plan;
}

// The name without its leading underscores, which C++ reserves before a capital.
std::string Stem(const TypeInfoData& type, const std::string& entry)
{
    // For a name that is empty or all underscores the search returns npos; min brings that down to
    // the size, so substr yields an empty stem for the check below to refuse instead of throwing
    // out_of_range. "_MyImage" gives "MyImage".
    const std::string stem = type.name.substr(std::min(type.name.find_first_not_of('_'), type.name.size()));
    if (!IsCppIdentifier(stem))
        throw GenerationError(entry + ": the name, without its leading underscores, is not an ASCII C++ identifier");
    return stem;
}

std::string CppName(const TypeInfoData& type, const std::string& entry) { return "I" + Stem(type, entry); }

IdentifierPlan PlanIdentifier(const TypeInfoData& type, const std::string& entry)
{
    switch (type.kind) {
    // Built on CppName because the writer's InterfaceId refers to IID_ followed by the interface's
    // C++ name; the two spellings must stay equal.
    case TypeKind::Interface: return {"IID", "IID_" + CppName(type, entry), type.name, type.guid};
    case TypeKind::Dispatch: return {"IID", "DIID_" + Stem(type, entry), type.name, type.guid};
    case TypeKind::CoClass: break;
    }
    return {"CLSID", "CLSID_" + Stem(type, entry), type.name, type.guid};
}

InterfacePlan PlanInterface(const TypeInfoData& type, size_t typeIndex, const std::string& entry)
{
    if (type.baseInterface != "IDispatch")
        throw GenerationError(entry + ": its base is " + type.baseInterface + "; the glue derives from IDispatch only");
    InterfacePlan plan{type.name, CppName(type, entry), typeIndex, {}};
    for (size_t i = 0; i < type.members.size(); ++i) {
        const MemberInfo& member = type.members[i];
        // The position in the list fixes the slot: members[0] must be slot 7 and members[2] slot
        // 9.
        const auto slot = kFirstOwnSlot + static_cast<uint32_t>(i);
        plan.slots.push_back(PlanSlot(member, slot, MemberEntry(entry, i, member.name, InvokeName(member.kind))));
    }
    return plan;
}

} // namespace

LibraryPlan PlanLibrary(const TypeLibraryData& library)
{
    LibraryPlan plan;
    for (size_t i = 0; i < library.types.size(); ++i) {
        const TypeInfoData& type = library.types[i];
        const std::string entry = TypeEntry(i, type.name);
        plan.identifiers.push_back(PlanIdentifier(type, entry));
        if (type.kind == TypeKind::Interface)
            plan.interfaces.push_back(PlanInterface(type, i, entry));
    }
    return plan;
}

} // namespace varnel::typelib_gen
