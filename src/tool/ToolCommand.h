// glintforge-tool's sub-commands. Each command lives in its own file and registers itself
// with GLINTFORGE_TOOL_COMMAND; main.cpp only dispatches. Exit status: 0 done, 1 failed,
// 2 a usage error or input it cannot work on (UsageError, InputError).
#pragma once

#include "platform/Errors.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace gf::tool {

struct Command {
    const char* name;
    const char* usage;                                   // one line, shown by --help
    std::function<int(const QStringList& args)> run;     // args after the command name
    const char* help = nullptr;                          // COMMAND --help; the usage line when unset
};

// Input the command was given but cannot work on (a folder with nothing to pack); exit status 2.
class InputError : public gf::Error {
public:
    using gf::Error::Error;
};

// A command line the command cannot run: the text says what is wrong; exit status 2.
class UsageError : public InputError {
public:
    using InputError::InputError;
};

// Registers a command at static-initialisation time; answers true.
bool registerCommand(Command command);
const std::vector<Command>& commands();

// The value after args[i] (advancing i), or a UsageError naming the option.
QString optionValue(const QStringList& args, qsizetype& i);

} // namespace gf::tool

#define GLINTFORGE_TOOL_COMMAND(ident, ...) \
    static const bool ident##_registered = ::gf::tool::registerCommand(::gf::tool::Command{__VA_ARGS__})
