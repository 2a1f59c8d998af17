// glintforge-tool: builds and inspects shows. Dispatches to the registered sub-commands;
// errors end as one line on stderr and exit status 1.
#include "tool/ToolCommand.h"

#include "platform/Errors.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <vector>

namespace {
void printUsage(FILE* to)
{
    std::fprintf(to, "usage: glintforge-tool COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : gf::tool::commands())
        std::fprintf(to, "  %s\n", c.usage);
}
} // namespace

int main(int argc, char** argv)
{
    // Decoding, drawing and effects need QImage/QPainter and fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : gf::tool::commands()) {
        if (name == QLatin1String(c.name)) {
            try {
                return c.run(args);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "glintforge-tool %s: %s\n", c.name, e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "glintforge-tool: unknown command '%s'\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
