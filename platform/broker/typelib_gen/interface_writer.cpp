/*
 * Turns interface plans into the text of a C++ header and its source. WriteHeader emits one
 * abstract struct per plan through Declaration, WriteSource the matching Slots() definition
 * through Table, so both need the same plans for the names to agree. Nothing is checked here:
 * names, slot numbers and counts are pasted as the plans give them.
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
    char text[16];
    // Eight digits with 0x and the terminator need 11 bytes. The cast prints a negative id as its
    // bit pattern: -3 becomes 0xFFFFFFFD.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
    return text;
}

std::string Parameters(const SlotPlan& slot)
{
    std::string list;
    for (size_t i = 0; i < slot.argumentCount; ++i)
        list += (i ? ", " : "") + std::string("VARIANT* argument") + std::to_string(i);
    if (slot.hasResult)
        list += (slot.argumentCount ? ", " : "") + std::string("VARIANT* result");
    return list;
}

std::string Declaration(const InterfacePlan& plan)
{
    std::string text = "// " + plan.typeName + ": its own slots follow IUnknown's three and IDispatch's four.\n" +
                       "struct " + plan.cppName + " : IDispatch {\n";
    // The compiler assigns vtable slots in declaration order, so the virtual functions must come
    // out in the plan's order for the slot numbers to hold.
    for (const SlotPlan& slot : plan.slots)
        text += "    // Slot " + std::to_string(slot.slot) + ", DISPID " + Hex(slot.id) + ".\n" +
                "    virtual HRESULT " + slot.method + "(" + Parameters(slot) + ") = 0;\n";
    // Slots() is static and the destructor is not virtual, so neither takes up a vtable slot.
    return text + "\n    // The calls that reach these slots, for the type-driven dispatcher.\n" +
           "    static const std::vector<DispatchSlot<" + plan.cppName + ">>& Slots();\n\n" +
           "protected:\n    ~" + plan.cppName + "() = default;\n};\n";
}

// A lambda names only the places its call uses: the others would be unused parameters.
std::string TableEntry(const InterfacePlan& plan, const SlotPlan& slot)
{
    std::string arguments;
    for (size_t i = 0; i < slot.argumentCount; ++i)
        arguments += (i ? ", " : "") + std::string("arguments[") + std::to_string(i) + "]";
    if (slot.hasResult)
        arguments += slot.argumentCount ? ", result" : "result";
    // A property get Width in slot 7 with a result and no arguments becomes {7, [](IMyImage&
    // object, std::span<VARIANT* const>, VARIANT* result) { return object.get_Width(result); }}.
    // The lambda indexes the span without looking at its size, so its caller must pass at least
    // argumentCount pointers.
    return "        {" + std::to_string(slot.slot) + ", [](" + plan.cppName + "& object, std::span<VARIANT* const>" +
           (slot.argumentCount ? " arguments" : "") + ", VARIANT*" + (slot.hasResult ? " result" : "") +
           ") { return object." + slot.method + "(" + arguments + "); }},\n";
}

std::string Table(const InterfacePlan& plan)
{
    std::string text = "const std::vector<DispatchSlot<" + plan.cppName + ">>& " + plan.cppName + "::Slots()\n{\n" +
                       "    static const std::vector<DispatchSlot<" + plan.cppName + ">> table{\n";
    for (const SlotPlan& slot : plan.slots)
        text += TableEntry(plan, slot);
    return text + "    };\n    return table;\n}\n";
}

} // namespace

std::string WriteHeader(const std::vector<InterfacePlan>& interfaces, const std::string& source)
{
    std::string text = Banner(source) + "#pragma once\n\n#include \"broker/dispatch.h\"\n\n#include <vector>\n\n" +
                       "namespace varnel {\n";
    for (const InterfacePlan& plan : interfaces)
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
