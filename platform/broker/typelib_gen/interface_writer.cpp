/*
 * Prints a library plan as C++ text. WriteHeader puts the identifiers before the interfaces, since
 * each InterfaceId specialization names an IID constant that must already be declared; WriteSource
 * then defines the slot tables which those interfaces declare. Names, counts and order are printed
 * as the plan holds them, with no check here, so the planning and naming steps must have run
 * first.
 */
#include "interface_writer.h"

#include <cstdio>

namespace varnel::typelib_gen {
namespace {

std::string Banner(const std::string& source)
{
    return "// Made by varnel_typelib_gen from " + source + ": change the library, not this file.\n\n";
}

std::string Hex(DISPID id)
{
    // The text takes ten characters and the terminator. The cast prints a negative DISPID as its
    // two's complement: -4 becomes 0xFFFFFFFC.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
    return text;
}

// The GUID as an aggregate initializer: {0x2F13DEBA, 0x04ED, 0x4A3B, {0x93, ...}}.
std::string Initializer(const GUID& guid)
{
    // The widths are fixed, so the text is 78 characters long for any GUID and fits with room to
    // spare.
    char text[128];
    const auto& d = guid.Data4;
    std::snprintf(text, sizeof text,
                  "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                  d[7]);
    return text;
}

// The constants are written as inline so that several sources can include the header and still
// share one definition of each.
std::string Identifiers(const std::vector<IdentifierPlan>& identifiers)
{
    std::string text = "\n// The identifiers of the library's types.\n";
    for (const IdentifierPlan& id : identifiers)
        text += "inline constexpr " + id.cppType + " " + id.constant + Initializer(id.guid) + "; // " + id.typeName + "\n";
    return text;
}

// A lone argument is the value; the names of several say which is which, or are left out.
std::string ArgumentName(const SlotPlan& slot, size_t i)
{
    // NameParameters stores exactly argumentCount names, which keeps this index in range.
    if (!slot.argumentNames.empty())
        return " " + slot.argumentNames[i];
    return slot.argumentCount == 1 ? " value" : "";
}

std::string Parameters(const SlotPlan& slot)
{
    // Two unnamed arguments and a result give "VARIANT*, VARIANT*, VARIANT* result"; a slot with
    // neither gives an empty list.
    std::string list;
    for (size_t i = 0; i < slot.argumentCount; ++i)
        list += (i ? ", " : "") + std::string("VARIANT*") + ArgumentName(slot, i);
    if (slot.hasResult)
        list += (slot.argumentCount ? ", " : "") + std::string("VARIANT* result");
    return list;
}

std::string Declaration(const InterfacePlan& plan)
{
    std::string text = "// " + plan.typeName + ": its own slots follow IUnknown's three and IDispatch's four.\n" +
                       "struct " + plan.cppName + " : IDispatch {\n" +
                       "    // Its place in the library, for its type information.\n" +
                       "    static constexpr size_t kTypeIndex = " + std::to_string(plan.typeIndex) + ";\n\n";
    // Declaration order is what places a virtual method in the vtable, so the methods must be
    // written in plan order, with no other virtual before or between them; the slot number itself
    // appears just in the comment.
    for (const SlotPlan& slot : plan.slots)
        text += "    // Slot " + std::to_string(slot.slot) + ", DISPID " + Hex(slot.id) + ".\n" +
                "    virtual HRESULT " + slot.method + "(" + Parameters(slot) + ") = 0;\n";
    // Neither addition takes a vtable slot: Slots() is static and the destructor is not virtual.
    // Being protected, the destructor also stops callers from deleting an object through the
    // interface.
    return text + "\n    // The calls that reach these slots, for the type-driven dispatcher.\n" +
           "    static const std::vector<DispatchSlot<" + plan.cppName + ">>& Slots();\n\n" +
           "protected:\n    ~" + plan.cppName + "() = default;\n};\n\n" +
           "template <>\nstruct InterfaceId<" + plan.cppName + "> : DeclaredIid<IID_" + plan.cppName + "> {};\n";
}

// A lambda names only the places its call uses: the others would be unused parameters.
std::string TableEntry(const InterfacePlan& plan, const SlotPlan& slot)
{
    // Builds the call's argument list: two arguments and a result give "arguments[0],
    // arguments[1], result".
    std::string arguments;
    for (size_t i = 0; i < slot.argumentCount; ++i)
        arguments += (i ? ", " : "") + std::string("arguments[") + std::to_string(i) + "]";
    if (slot.hasResult)
        arguments += slot.argumentCount ? ", result" : "result";
    // The lambda's three parameter types stay the same for every slot, whatever the method takes,
    // so that all entries fit one table type. The slot number written first ties the entry to its
    // method.
    return "        {" + std::to_string(slot.slot) + ", [](" + plan.cppName + "& object, std::span<VARIANT* const>" +
           (slot.argumentCount ? " arguments" : "") + ", VARIANT*" + (slot.hasResult ? " result" : "") +
           ") { return object." + slot.method + "(" + arguments + "); }},\n";
}

std::string Table(const InterfacePlan& plan)
{
    // The table is a function-local static: it is built on the first call, and the returned
    // reference stays valid afterwards.
    std::string text = "const std::vector<DispatchSlot<" + plan.cppName + ">>& " + plan.cppName + "::Slots()\n{\n" +
                       "    static const std::vector<DispatchSlot<" + plan.cppName + ">> table{\n";
    for (const SlotPlan& slot : plan.slots)
        text += TableEntry(plan, slot);
    return text + "    };\n    return table;\n}\n";
}

} // namespace

std::string WriteHeader(const LibraryPlan& library, const std::string& source)
{
    std::string text = Banner(source) + "#pragma once\n\n#include \"broker/dispatch.h\"\n\n#include <cstddef>\n" +
                       "#include <vector>\n\nnamespace varnel {\n" + Identifiers(library.identifiers);
    for (const InterfacePlan& plan : library.interfaces)
        text += "\n" + Declaration(plan);
    return text + "\n} // namespace varnel\n";
}

std::string WriteSource(const std::vector<InterfacePlan>& interfaces, const std::string& source,
                        const std::string& header)
{
    std::string text = Banner(source) + "#include \"" + header + "\"\n\nnamespace varnel {\n";
    for (const InterfacePlan& plan : interfaces)
        text += "\n" + Table(plan);
    return text + "\n} // namespace varnel\n";
}

} // namespace varnel::typelib_gen
