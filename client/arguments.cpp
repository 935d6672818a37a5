/*
 * Sorts the words of the command line in one pass and then checks the result. Options are taken
 * out with their values wherever they stand; of the words left, in their order, the first becomes
 * the command and the rest its operands. Whatever does not fit goes to BadUsage, which throws, so
 * a caller that gets a value back holds a known command with the right number of operands.
 */
#include "client/arguments.h"

#include "client/failure.h"

#include <charconv>
#include <map>

namespace varnel::client {
namespace {

// Each command and the number of operands it takes.
const std::map<std::string, size_t> kCommands = {{"info", 0}, {"list", 0}, {"get", 1}, {"put", 1}, {"watch", 0}};

[[noreturn]] void BadUsage(const std::string& what)
{
    throw Failure(ExitCode::BadUsage, what + "\nTry 'varnel-image --help'.");
}

uint32_t ProcessId(const std::string& text)
{
    uint32_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // from_chars skips no blanks and takes no sign here, and the end check refuses a tail: "12x"
    // stops at the x.
    if (error != std::errc() || end != text.data() + text.size() || pid == 0)
        BadUsage("'" + text + "' is not a process id");
    return pid;
}

// The value of the option at arguments[*index], which moves past it.
const std::string& OptionValue(const std::vector<std::string>& arguments, size_t* index)
{
    const std::string& option = arguments[*index];
    // Moves on before the test, so a trailing "--pid" fails here instead of reading past the end.
    if (++*index == arguments.size())
        BadUsage("'" + option + "' takes a value");
    return arguments[*index];
}

} // namespace

Arguments ParseArguments(const std::vector<std::string>& arguments)
{
    Arguments parsed;
    std::vector<std::string> words;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A repeated option overwrites its earlier value, and a lone "-" counts as a word.
        if (argument == "--pid")
            parsed.host.processId = ProcessId(OptionValue(arguments, &i));
        else if (argument == "--object")
            parsed.host.objectPath = OptionValue(arguments, &i);
        else if (argument.size() > 1 && argument.front() == '-')
            BadUsage("unknown option '" + argument + "'");
        else
            words.push_back(argument);
    }
    if (words.empty())
        BadUsage("no command given");
    parsed.command = words.front();
    parsed.operands.assign(words.begin() + 1, words.end());
    const auto command = kCommands.find(parsed.command);
    if (command == kCommands.end())
        BadUsage("unknown command '" + parsed.command + "'");
    // The message fits only while no command takes more than one operand.
    if (parsed.operands.size() != command->second)
        BadUsage(command->second ? "'" + parsed.command + "' takes one FILE" : "'" + parsed.command + "' takes no arguments");
    if (parsed.host.objectPath && !parsed.host.processId)
        BadUsage("--object needs --pid: every Varnel numbers its objects from 1");
    return parsed;
}

} // namespace varnel::client
