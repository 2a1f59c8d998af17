// A settings file of any content through the store: the show's key is opened, every value
// read, two values saved and read back. A read answers a value or a gf::RegistryError; a save
// into a file the store could open must succeed and read back exactly what it wrote.
#include "platform/store/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.reg"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const QString key = QStringLiteral("Software\\lumenvale\\Sunset");
    gf::Registry reg(path);
    reg.KeyExists(key);
    if (!reg.OpenKey(key, true))
        return 0;
    for (const char* name : {"Enabled password", "Pwd", "Mouse Sensitivity", "Esc Key", "Key Value",
                             "Max Run Time", "", "x"}) {
        reg.LineOf(name);
        try {
            reg.ReadInteger(name);
        } catch (const gf::RegistryError&) {
        }
        try {
            reg.ReadString(name);
        } catch (const gf::RegistryError&) {
        }
    }
    const QString text = QStringLiteral("a \"quoted\" C:\\path \u00e9");
    if (!reg.WriteInteger(QStringLiteral("Max Run Time"), 7) || !reg.WriteString(QStringLiteral("Pwd"), text)
        || !reg.Commit())
        __builtin_trap();
    gf::Registry back(path);
    if (!back.OpenKey(key, false) || back.ReadInteger(QStringLiteral("max run time")) != 7
        || back.ReadString(QStringLiteral("Pwd")) != text)
        __builtin_trap();
    return 0;
}
