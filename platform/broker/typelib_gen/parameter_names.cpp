/*
 * Puts argument names into slots that PlanLibrary has already made, so it has to run after
 * planning and before the header is written. Each entry is split into interface, method and names,
 * matched to its slot, checked, and then stored. A later entry for the same slot replaces the
 * earlier one.
 */
#include "parameter_names.h"

#include "cpp_identifier.h"
#include "generation_error.h"

#include <algorithm>

namespace varnel::typelib_gen {
namespace {

struct NamingEntry {
    std::string interfaceName;
    std::string method;
    std::vector<std::string> names;
};

// Empty parts are kept, and there is at least one part: "a,,b" gives three, and an empty text
// gives one empty name.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

NamingEntry Parse(const std::string& entry, const std::string& place)
{
    const size_t scope = entry.find("::");
    const size_t equals = entry.find('=');
    // Refusing an equals sign before the scope also keeps the length computed below from wrapping
    // round.
    if (scope == std::string::npos || equals == std::string::npos || equals < scope)
        throw GenerationError(place + ": not of the form Interface::method=name[,name...]");
    // In "IMyImage::put_ImageData=pImageData" scope is 8 and equals 23, so the method is the 13
    // characters from position 10.
    return {entry.substr(0, scope), entry.substr(scope + 2, equals - scope - 2), Split(entry.substr(equals + 1), ',')};
}

SlotPlan& FindSlot(std::vector<InterfacePlan>& interfaces, const NamingEntry& naming, const std::string& place)
{
    const auto plan = std::find_if(interfaces.begin(), interfaces.end(),
                                   [&](const InterfacePlan& each) { return each.cppName == naming.interfaceName; });
    if (plan == interfaces.end())
        throw GenerationError(place + ": the library declares no interface " + naming.interfaceName);
    // The method is compared with its prefix, which tells a property's get_ slot from its put_
    // slot.
    const auto slot = std::find_if(plan->slots.begin(), plan->slots.end(),
                                   [&](const SlotPlan& each) { return each.method == naming.method; });
    if (slot == plan->slots.end())
        throw GenerationError(place + ": " + naming.interfaceName + " has no slot " + naming.method);
    return *slot;
}

} // namespace

void NameParameters(std::vector<InterfacePlan>& interfaces, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        const std::string place = "parameter names \"" + entry + "\"";
        const NamingEntry naming = Parse(entry, place);
        SlotPlan& slot = FindSlot(interfaces, naming, place);
        // The result is not counted. A slot without arguments cannot be named at all, as Split
        // returns at least one name.
        if (naming.names.size() != slot.argumentCount)
            throw GenerationError(place + ": " + slot.method + " takes " + std::to_string(slot.argumentCount) +
                                  (slot.argumentCount == 1 ? " argument" : " arguments") + ", not " +
                                  std::to_string(naming.names.size()));
        // "result" is taken by the writer for the trailing parameter, and is refused even where
        // the slot has none.
        for (const std::string& name : naming.names)
            if (!IsCppIdentifier(name) || name == "result")
                throw GenerationError(place + ": \"" + name + "\" is no free ASCII C++ identifier");
        slot.argumentNames = naming.names;
    }
}

} // namespace varnel::typelib_gen
