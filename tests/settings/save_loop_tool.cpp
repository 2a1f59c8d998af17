// The helper behind scripts/stress-save: saves the viewer's settings through the settings
// dialog's own save path, round after round, until it is killed; before it starts saving it
// checks that the file holds one whole save and everything else it held before.
//   save_loop_tool seed FILE   writes the file: other shows' keys, comments, and round 0
//   save_loop_tool run FILE    checks the file, prints "saving", then saves rounds forever
//   save_loop_tool check FILE  checks the file
// A check prints "round R" and exits 0, or prints what is wrong and exits 1. Round R sets
// every control from R (0 to 998), so a file that mixes two saves is recognised.
#include "platform/store/Registry.h"
#include "settings/Setting.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <cstdio>

namespace {

const char* kKey = "Software\\lumenvale\\Stress";
const QByteArray kOthers = "Windows Registry Editor Version 5.00\n"
                           "\n"
                           "; Settings of the shows on this machine\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Other Show]\n"
                           "\"Pwd\"=\"theirs\"\n"
                           "\"Max Run Time\"=dword:0000002a\n"
                           "; a comment inside another show's key\n"
                           "\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Stress]\n"
                           "; a comment inside our key\n";

struct Round {
    int sensitivity, runTime;
    bool esc, enter, doubleClick;
    QString key;
};

Round roundOf(int r)
{
    return {19 - r % 20, r + 1, r % 2 == 1, (r / 2) % 2 == 1, (r / 3) % 2 == 1, QString(QChar('A' + r % 26))};
}

int fail(const QString& why)
{
    std::printf("torn: %s\n", qPrintable(why));
    return 1;
}

// Answers the round the file holds, or -1 after printing what is wrong.
int check(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return fail("cannot read the file");
    if (!f.readAll().startsWith(kOthers))
        return fail("other shows' keys or comments changed");
    gf::Registry reg(file);
    if (!reg.OpenKey(kKey, false))
        return fail("the key is gone");
    try {
        const int r = reg.ReadInteger("Max Run Time") - 1;
        if (r < 0 || r > 998)
            return fail("no round");
        const Round want = roundOf(r);
        if (reg.ReadInteger("Mouse Sensitivity") != want.sensitivity || (reg.ReadInteger("Esc Key") != 0) != want.esc
            || (reg.ReadInteger("Enter Key") != 0) != want.enter
            || (reg.ReadInteger("Mouse Double Click") != 0) != want.doubleClick
            || reg.ReadString("Key Value") != want.key)
            return fail(QStringLiteral("values of different saves (round %1)").arg(r));
        for (const SettingValue& v : SettingValues)
            if (!reg.ValueExists(v.Name))
                return fail(QStringLiteral("'%1' is missing").arg(v.Name));
        std::printf("round %d\n", r);
        return r;
    } catch (const gf::RegistryError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

// Sets the dialog's controls to round r and saves through its OK path.
bool save(TfSetting& dialog, int r)
{
    const Round want = roundOf(r);
    dialog.findChild<QSlider*>("tbMouseSensitivity")->setValue(20 - want.sensitivity);
    dialog.findChild<QSpinBox*>("udMaxRunTime")->setValue(want.runTime);
    dialog.findChild<QCheckBox*>("ckbEscKey")->setChecked(want.esc);
    dialog.findChild<QCheckBox*>("ckbEnterkey")->setChecked(want.enter);
    dialog.findChild<QCheckBox*>("ckbMouseDoubleClick")->setChecked(want.doubleClick);
    dialog.findChild<QLineEdit*>("edtKeyValue")->setText(want.key);
    return dialog.SaveSettings();
}

std::unique_ptr<TfSetting> openDialog()
{
    auto project = std::make_unique<TProjectInfo>(QStringLiteral("/nonexistent/Stress.scr"));
    project->ProjectName = "Stress.ssp";
    auto dialog = std::make_unique<TfSetting>(std::move(project));
    dialog->ShowMessage = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    dialog->FormShow();
    return dialog;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_loop_tool seed|run|check FILE\n");
        return 2;
    }
    const QString mode = argv[1];
    const QString file = QFile::decodeName(argv[2]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("GLINTFORGE_REGISTRY", QFile::encodeName(file));
    QApplication app(argc, argv);
    if (mode == "check")
        return check(file) < 0 ? 1 : 0;
    if (mode == "seed") {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kOthers) != kOthers.size())
            return 1;
        f.close();
        return save(*openDialog(), 0) && check(file) == 0 ? 0 : 1;
    }
    if (mode != "run")
        return 2;
    int r = check(file);
    if (r < 0)
        return 1;
    auto dialog = openDialog();
    std::printf("saving\n");
    std::fflush(stdout);
    for (;;) {
        r = (r + 1) % 999;
        if (!save(*dialog, r))
            return 1;
    }
}
