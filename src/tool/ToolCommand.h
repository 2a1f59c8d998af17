// glintforge-tool's sub-commands. Each command lives in its own file and registers itself
// with GLINTFORGE_TOOL_COMMAND; main.cpp only dispatches.
#pragma once

#include <QStringList>
#include <functional>
#include <vector>

namespace gf::tool {

struct Command {
    const char* name;
    const char* usage;                                   // one line, shown by --help
    std::function<int(const QStringList& args)> run;     // args after the command name
};

// Registers a command at static-initialisation time; answers true.
bool registerCommand(Command command);
const std::vector<Command>& commands();

} // namespace gf::tool

#define GLINTFORGE_TOOL_COMMAND(ident, ...) \
    static const bool ident##_registered = ::gf::tool::registerCommand(::gf::tool::Command{__VA_ARGS__})
