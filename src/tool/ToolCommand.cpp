// The table of glintforge-tool's sub-commands, filled at static-initialisation time.
#include "tool/ToolCommand.h"

namespace gf::tool {
namespace {
std::vector<Command>& registry()
{
    static std::vector<Command> list;
    return list;
}
} // namespace

bool registerCommand(Command command)
{
    registry().push_back(std::move(command));
    return true;
}

const std::vector<Command>& commands() { return registry(); }

QString optionValue(const QStringList& args, qsizetype& i)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i].toStdString() + " needs a value");
    return args[++i];
}

} // namespace gf::tool
