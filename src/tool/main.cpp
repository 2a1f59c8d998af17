// glintforge-tool: builds and inspects shows. Dispatches to the registered sub-commands;
// errors end as one line on stderr: exit status 1 for a failure, 2 for a usage error.
#include "tool/ToolCommand.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

namespace {

void printUsage(FILE* to)
{
    std::fprintf(to, "usage: glintforge-tool COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : gf::tool::commands())
        std::fprintf(to, "  %s\n", c.usage);
    std::fprintf(to, "\nglintforge-tool COMMAND --help tells more; --version prints the version.\n");
}

// The tool speaks for itself on stderr; Qt's own notes (an unset XDG_RUNTIME_DIR, font
// fallbacks) are noise to whoever packs a show. Only Qt's critical errors get through.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

int runCommand(const gf::tool::Command& c, const QStringList& args)
{
    if (args.size() == 1 && isHelp(args.first())) {
        std::printf("usage: glintforge-tool %s\n", c.help ? c.help : c.usage);
        return 0;
    }
    try {
        return c.run(args);
    } catch (const gf::tool::UsageError& e) {
        std::fprintf(stderr, "glintforge-tool %s: %s\nusage: glintforge-tool %s\n", c.name, e.what(), c.usage);
        return 2;
    } catch (const gf::tool::InputError& e) {
        std::fprintf(stderr, "glintforge-tool %s: %s\n", c.name, e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "glintforge-tool %s: out of memory\n", c.name);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glintforge-tool %s: %s\n", c.name, e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Decoding, drawing and effects need QImage/QPainter and fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietQtMessages);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(stderr);
        return 2;
    }
    if (isHelp(args.first())) {
        printUsage(stdout);
        return 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::printf("glintforge-tool %s\n", GLINTFORGE_VERSION);
        return 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : gf::tool::commands()) {
        if (name == QLatin1String(c.name))
            return runCommand(c, args);
    }
    std::fprintf(stderr, "glintforge-tool: unknown command '%s'\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
