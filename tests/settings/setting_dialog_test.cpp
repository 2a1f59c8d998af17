/*
 * Drives the settings dialog and its about box through their named child widgets and compares what
 * they show and store with the project and the registry file. The fixture points
 * GLINTFORGE_REGISTRY at a file in its own temporary directory, so that path has to be set before
 * a dialog or TRWSetting loads anything. Projects are either built in memory by project() or
 * written as show files when the test needs container data. After the dialog saves, stored() reads
 * the file again with a new TRWSetting, so the assertions see what was written and not what the
 * dialog still holds in memory.
 */
#include "platform/Errors.h"
#include "settings/Setting.h"
#include "settings/SettingAbout.h"
#include "support/ContainerBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Widgets need a QApplication, and a process may have only one, so the function-local static
// creates it on the first call and later tests reuse it. The argument count and array are static
// too, because QApplication keeps referring to them for as long as it lives.
void ensureApp()
{
    static int argc = 1;
    static char name[] = "setting_dialog_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

// GoogleTest builds a new fixture object for every test, so the directory, the registry file and
// the message list start out empty each time.
class SettingDialogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Texts the dialog passed to ShowMessage, in order. Load problems come first, because open()
    // already runs FormShow.
    std::vector<QString> messages;

    void SetUp() override
    {
        ensureApp();
        qputenv("GLINTFORGE_REGISTRY", QFile::encodeName(dir.filePath("registry.reg")));
    }
    // The directory goes away with the fixture, so the variable must not keep pointing into it for
    // whatever runs next in this process.
    void TearDown() override { qunsetenv("GLINTFORGE_REGISTRY"); }

    // A project that is not read from a file: the test sets its fields.
    static std::unique_ptr<TProjectInfo> project()
    {
        auto p = std::make_unique<TProjectInfo>(QString("/nonexistent/show.scr"));
        // Has to be the name that stored() and the seeding TRWSetting objects use, or the tests
        // would read another key than the dialog writes.
        p->ProjectName = "Sunset.ssp";
        return p;
    }

    // The hooks are installed before FormShow because loading problems are already reported from
    // there; set later, they would miss those messages. The message hook captures the fixture, so
    // the dialog must not outlive the test.
    std::unique_ptr<TfSetting> open(std::unique_ptr<TProjectInfo> p)
    {
        auto d = std::make_unique<TfSetting>(std::move(p));
        d->ShowMessage = [this](const QString& text) { messages.push_back(text); };
        d->OpenUrl = [](const QUrl&) { return true; };
        d->FormShow();
        return d;
    }

    TRWSetting stored()
    {
        TRWSetting s("Sunset.ssp");
        s.Load();
        return s;
    }
};

// Finds a control by type and object name; a control of another class under the same name counts
// as missing. The failure with the name is recorded before the pointer is returned, so the log
// tells which lookup went wrong even though callers use the result at once.
template <class W>
W* child(QWidget& parent, const char* name)
{
    W* w = parent.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Reads the visible caption of a control whatever its class. A tab page is tried first, since its
// caption belongs to the tab widget and not to the page. Other widgets get index -1 there and fall
// through to the casts below. An unknown name gives a null object, which fails each cast and ends
// in the test failure.
QString captionOf(TfSetting& d, const char* name)
{
    QObject* o = d.findChild<QObject*>(name);
    auto* tabs = d.findChild<QTabWidget*>("pctl");
    if (auto* page = qobject_cast<QWidget*>(o); page && tabs->indexOf(page) >= 0)
        return tabs->tabText(tabs->indexOf(page));
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->title();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    // The common base class covers the check boxes and the push buttons in one step.
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    ADD_FAILURE() << "no control " << name;
    return QString();
}

// Pairs an index into TProjectInfo::Texts with the object name of the control that must show that
// text. Index 4 has no control here.
const std::pair<int, const char*> kCaptionEntries[] = {
    {0, "File1"}, {1, "Save1"}, {2, "Exit1"}, {3, "Action1"}, {5, "mmVisitourwebsite"}, {6, "mmHelp"},
    {7, "About1"}, {8, "tbNormal"}, {9, "tbAdvance"}, {10, "tbAuthInfo"}, {11, "tbDesc"}, {12, "btnOK"},
    {13, "btnCancel"}, {14, "gbpasswordsetting"}, {15, "ckbEnabledPassword"}, {16, "lbpassword"},
    {17, "lbconfirm"}, {18, "gbmousesensitivy"}, {19, "btnlow"}, {20, "btnhigh"}, {21, "gbcloseevent"},
    {22, "ckbMouseMove"}, {23, "ckbMouseLeftClick"}, {24, "ckbMouseRightClick"}, {25, "ckbMouseDoubleClick"},
    {26, "ckbEscKey"}, {27, "ckbEnterkey"}, {28, "ckbSpecifyKey"}, {29, "lbnotice"}, {30, "ckbEnabledMusic"},
    {31, "ckbMaxRuntime"}, {32, "lbmaxtime"}, {33, "lbminutes"}, {34, "lbauthorname"}, {35, "lbwebsite"},
    {36, "lbauthoremail"}, {37, "btnvisit"},
};

TEST_F(SettingDialogTest, CaptionsComeFromTheShowTextsEvenWhenEmpty)
{
    auto p = project();
    // Every text differs, so a control wired to the wrong index shows the wrong number. Entry 12
    // also carries the byte 0xE9, which must reach the OK button as é: "T12 é".
    for (int i = 0; i < 51; ++i)
        p->Texts[i] = "T" + QByteArray::number(i) + (i == 12 ? " \xE9" : "");
    auto d = open(std::move(p));
    for (const auto& [entry, name] : kCaptionEntries) {
        const QString expected = "T" + QString::number(entry) + (entry == 12 ? " é" : "");
        EXPECT_EQ(captionOf(*d, name), expected) << name;
    }
    // The window title does not come from the show's texts, so it is the same with filled and with
    // empty ones.
    EXPECT_EQ(d->windowTitle(), QString("Screen Saver Setting"));

    // With no texts set the captions must be blank; a built-in caption left on a control would
    // fail here.
    auto empty = open(project());
    for (const auto& [entry, name] : kCaptionEntries)
        EXPECT_EQ(captionOf(*empty, name), QString()) << name;
    EXPECT_EQ(empty->windowTitle(), QString("Screen Saver Setting"));
}

TEST_F(SettingDialogTest, DialogPictureDecidesThePicturePanel)
{
    // An upright picture, 40 by 90, makes swapped or scaled dimensions show up in the size check
    // below.
    QImage picture(40, 90, QImage::Format_RGB32);
    picture.fill(Qt::red);
    struct Case {
        const char* name;
        const char* format;
    } cases[] = {{"author.jpg", "JPEG"}, {"author.bmp", "BMP"}};
    for (const Case& c : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, c.format));
        const QString file = dir.filePath("show.scr");
        // The picture bytes travel inside the container, so this test needs a real show file
        // instead of project().
        gf::test::writeFile(file, gf::test::projectOnlyShow({{9, "1"}, {30, "Sunset.ssp"}, {31, c.name}}, bytes));
        TfSetting d(file);
        d.FormShow();
        // isHidden() is asked instead of isVisible() because a child of a window that is not on
        // screen is never visible, while isHidden() still tells whether the child itself was
        // hidden.
        EXPECT_FALSE(child<QWidget>(d, "plDlgImage")->isHidden()) << c.name;
        // Panel3 starts at 121 to leave room for the picture panel, and at 0 below, where that
        // panel is hidden.
        EXPECT_EQ(child<QWidget>(d, "Panel3")->x(), 121);
        const QPixmap shown = child<QLabel>(d, "imgDlg")->pixmap();
        EXPECT_EQ(shown.size(), QSize(40, 90)) << c.name;
        // JPEG is lossy, so the centre pixel is only required to be clearly red; an exact
        // comparison could fail for that format.
        const QRgb centre = shown.toImage().pixel(20, 45);
        EXPECT_GT(qRed(centre), 200) << c.name;
        EXPECT_LT(qGreen(centre), 60) << c.name;
    }

    auto none = open(project());
    EXPECT_TRUE(child<QWidget>(*none, "plDlgImage")->isHidden());
    EXPECT_EQ(child<QWidget>(*none, "Panel3")->x(), 0);
    EXPECT_EQ(child<QWidget>(*none, "pctl")->width(), 450);

    // A picture that does not decode leaves the panel empty; the viewer still reaches the settings.
    for (const char* name : {"author.bmp", "author.png"}) {
        // The data starts with the first four bytes of the PNG signature and then departs from it,
        // so looking only at the opening bytes would not be enough to reject it.
        gf::test::writeFile(dir.filePath("broken.scr"),
                            gf::test::projectOnlyShow({{9, "1"}, {31, name}}, "\x89PNG but neither a bitmap nor a PNG"));
        TfSetting d(dir.filePath("broken.scr"));
        EXPECT_NO_THROW(d.FormShow()) << name;
        EXPECT_FALSE(child<QWidget>(d, "plDlgImage")->isHidden()) << name;
        EXPECT_TRUE(child<QLabel>(d, "imgDlg")->pixmap().isNull()) << name;
        EXPECT_TRUE(child<QWidget>(d, "btnOK")->isEnabled()) << name;
    }
}

TEST_F(SettingDialogTest, TextsAreShownInTheShowsCodePage)
{
    // Entry 93 names the code page that the other byte strings are written in. In Windows-1251 the
    // byte 0xD4 is U+0424, the first letter expected in File1; read as Windows-1252 it would be a
    // Latin letter.
    gf::test::writeFile(dir.filePath("ru.scr"),
                        gf::test::projectOnlyShow({{93, "1251"}, {30, "\xCF\xF0\xE8\xE2\xE5\xF2"}, {42, "\xD4\xE0\xE9\xEB"},
                                                   {29, "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5"}}));
    TfSetting d(dir.filePath("ru.scr"));
    d.FormShow();
    EXPECT_EQ(captionOf(d, "File1"), QStringLiteral("\u0424\u0430\u0439\u043b"));
    EXPECT_EQ(child<QPlainTextEdit>(d, "memdesc")->toPlainText(), QStringLiteral("\u041e\u043f\u0438\u0441\u0430\u043d\u0438\u0435"));
    // The about box is given the dialog's own project, so its title must come out in the same code
    // page.
    TfSettingAbout about(*d.Project);
    about.FormShow();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About \u041f\u0440\u0438\u0432\u0435\u0442"));
}

// Three projects cover the combinations: author page with mail only, author page with web site
// only, and no author page. With the author page on, the description goes to edtDesc and the
// tbDesc tab is hidden; with it off, tbDesc appears and memdesc holds the text.
TEST_F(SettingDialogTest, AuthorAndDescriptionPagesFollowTheProject)
{
    auto p = project();
    p->ShowAuthorInfo = true;
    p->AuthorName = "Ann";
    p->ShowWebSite = false;
    p->WebSite = "www.example.com";
    p->ShowEMail = true;
    p->EMail = "ann@example.com";
    p->ShowDescription = true;
    p->Description = "About the show";
    p->ShowHelpMenu = true;
    auto d = open(std::move(p));
    auto* tabs = child<QTabWidget>(*d, "pctl");
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(child<QWidget>(*d, "tbAuthInfo"))));
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(child<QWidget>(*d, "tbDesc"))));
    EXPECT_EQ(tabs->currentIndex(), tabs->indexOf(child<QWidget>(*d, "tbNormal")));
    EXPECT_EQ(child<QLabel>(*d, "lbAuthor")->text(), QString("Ann"));
    EXPECT_TRUE(child<QWidget>(*d, "plAuthweb")->isHidden());
    EXPECT_FALSE(child<QWidget>(*d, "plAuthEMail")->isHidden());
    EXPECT_EQ(child<QLabel>(*d, "lbEMail")->text(), QString("ann@example.com"));
    EXPECT_EQ(child<QPlainTextEdit>(*d, "edtDesc")->toPlainText(), QString("About the show"));
    // The Action1 menu needs both ShowAuthorInfo and ShowWebSite. Here the web site is off, in the
    // second project both are on, and in the third ShowWebSite alone does not bring it up.
    EXPECT_FALSE(child<QMenu>(*d, "Action1")->menuAction()->isVisible());
    EXPECT_TRUE(child<QMenu>(*d, "mmHelp")->menuAction()->isVisible());

    auto q = project();
    q->ShowAuthorInfo = true;
    q->ShowWebSite = true;
    q->WebSite = "www.example.com";
    q->ShowDescription = false;
    auto e = open(std::move(q));
    EXPECT_FALSE(child<QWidget>(*e, "plAuthweb")->isHidden());
    EXPECT_EQ(child<QLabel>(*e, "lbAuthWebSite")->text(), QString("www.example.com"));
    EXPECT_TRUE(child<QWidget>(*e, "plAuthEMail")->isHidden());
    EXPECT_TRUE(child<QWidget>(*e, "edtDesc")->isHidden());
    EXPECT_TRUE(child<QMenu>(*e, "Action1")->menuAction()->isVisible());
    EXPECT_FALSE(child<QMenu>(*e, "mmHelp")->menuAction()->isVisible());

    // ShowAuthorInfo off overrides ShowWebSite: neither the author tab nor the Action1 menu may
    // appear.
    auto r = project();
    r->ShowAuthorInfo = false;
    r->ShowWebSite = true;
    r->Description = "Plain \xE0 description";
    auto f = open(std::move(r));
    tabs = child<QTabWidget>(*f, "pctl");
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(child<QWidget>(*f, "tbAuthInfo"))));
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(child<QWidget>(*f, "tbDesc"))));
    EXPECT_EQ(child<QPlainTextEdit>(*f, "memdesc")->toPlainText(), QString("Plain à description"));
    EXPECT_FALSE(child<QMenu>(*f, "Action1")->menuAction()->isVisible());
}

TEST_F(SettingDialogTest, RightClickMenuDisablesAndClearsTwoCloseEvents)
{
    // Storing the defaults first puts true in the file for both flags, so the false values read at
    // the end can only come from the dialog's save.
    TRWSetting before("Sunset.ssp");
    ASSERT_TRUE(before.Save()); // MouseMove and MouseRightClick default to true
    auto p = project();
    p->RightClickMenu = 1;
    auto d = open(std::move(p));
    for (const char* name : {"ckbMouseMove", "ckbMouseRightClick"}) {
        EXPECT_FALSE(child<QCheckBox>(*d, name)->isEnabled()) << name;
        EXPECT_FALSE(child<QCheckBox>(*d, name)->isChecked()) << name;
    }
    // The third mouse event shows that only the two named boxes are affected, and its stored value
    // stays true as well.
    EXPECT_TRUE(child<QCheckBox>(*d, "ckbMouseDoubleClick")->isEnabled());
    ASSERT_TRUE(d->SaveSettings());
    EXPECT_FALSE(stored().MouseMove);
    EXPECT_FALSE(stored().MouseRightClick);
    EXPECT_TRUE(stored().MouseDoubleClick);
}

// Each row seeds a password or none, fills the boxes, presses OK and checks either the message or
// the stored result. The two entries are compared with regard to case, so "abc" and "ABC" are
// refused, while a saved password is accepted in any case: "New1" is met by "new1".
TEST_F(SettingDialogTest, SavingFollowsThePasswordBoxes)
{
    struct Case {
        const char* what;
        const char* storedPassword; // nullptr: none
        bool enabled;
        const char* typed;
        const char* confirm;
        const char* message;        // nullptr: saves
        // A password that must be accepted after the save; null in the rows that expect a message,
        // where it is not used.
        const char* acceptedPassword;
    } cases[] = {
        {"keeps the stored password", "old", true, "", "", nullptr, "old"},
        {"replaces it", "old", true, "New1", "New1", nullptr, "new1"},
        {"trims blanks and controls", nullptr, true, " \tpw\x01 ", "pw", nullptr, "PW"},
        {"once only", "old", true, "New1", "", "New Password <> Confirm Password", nullptr},
        {"case differs", nullptr, true, "abc", "ABC", "New Password <> Confirm Password", nullptr},
        {"nothing typed, nothing stored", nullptr, true, "", "", "Please input password!", nullptr},
        {"confirm only", "old", true, "", "x", "Please input password!", nullptr},
        {"unchecked leaves it", "old", false, "other", "different", nullptr, "old"},
    };
    for (const Case& c : cases) {
        // Without a new file a password or sensitivity saved by the previous row would carry over
        // into this one.
        QFile::remove(dir.filePath("registry.reg"));
        TRWSetting seed("Sunset.ssp");
        if (c.storedPassword)
            seed.Password = c.storedPassword;
        ASSERT_TRUE(seed.Save());
        messages.clear();
        auto d = open(project());
        bool accepted = false;
        QObject::connect(d.get(), &QDialog::accepted, [&] { accepted = true; });
        child<QCheckBox>(*d, "ckbEnabledPassword")->setChecked(c.enabled);
        child<QLineEdit>(*d, "edtPassword")->setText(c.typed);
        child<QLineEdit>(*d, "edtConform")->setText(c.confirm);
        // Position 20 means sensitivity 0, while the default is 5. The number read back therefore
        // tells whether anything was written: 5 after a refused OK, 0 after an accepted one.
        child<QSlider>(*d, "tbMouseSensitivity")->setValue(20);
        child<QPushButton>(*d, "btnOK")->click();
        const TRWSetting after = stored();
        if (c.message) {
            EXPECT_EQ(messages, std::vector<QString>{c.message}) << c.what;
            EXPECT_FALSE(accepted) << c.what;
            EXPECT_EQ(after.MouseSensitivity, 5) << c.what << ": nothing may be saved";
            EXPECT_FALSE(after.EnabledPassword) << c.what;
        } else {
            EXPECT_TRUE(messages.empty()) << c.what;
            EXPECT_TRUE(accepted) << c.what;
            EXPECT_EQ(after.MouseSensitivity, 0) << c.what;
            EXPECT_EQ(after.EnabledPassword, c.enabled) << c.what;
            EXPECT_TRUE(after.CheckPassword(c.acceptedPassword)) << c.what;
            // The wrong password guards against a check that accepts everything.
            EXPECT_FALSE(after.CheckPassword(QString(c.acceptedPassword) + "x")) << c.what;
            // Only a newly typed password must be stored as a digest. The seeded "old" is assigned
            // as plain text, and rows that keep it are not held to the marker.
            if (QString(c.typed) != "" && c.enabled) {
                EXPECT_TRUE(after.Password.startsWith(TRWSetting::DigestMarker)) << c.what;
            }
        }
    }
}

TEST_F(SettingDialogTest, FailedSaveKeepsTheDialogOpenAndSaysWhy)
{
    // A regular file stands where the path needs a directory, so opening fails with "Not a
    // directory". Unlike permission bits, this also stops a test run as root.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("GLINTFORGE_REGISTRY", QFile::encodeName(dir.filePath("blocker/registry.reg")));
    auto d = open(project());
    bool accepted = false;
    QObject::connect(d.get(), &QDialog::accepted, [&] { accepted = true; });
    child<QPushButton>(*d, "btnOK")->click();
    d->Save1Click();
    EXPECT_FALSE(accepted);
    const QString problem = "'" + dir.filePath("blocker/registry.reg") + "' cannot be read: Not a directory";
    // One message from loading in open(), one from the OK button and one from Save1Click; both
    // ways of saving report the same text.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[0].endsWith(problem + "; the settings keep their defaults")) << messages[0].toStdString();
    EXPECT_EQ(messages[1], "The settings could not be saved: " + problem);
    EXPECT_EQ(messages[2], messages[1]);
    child<QPushButton>(*d, "btnCancel")->click();
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(SettingDialogTest, DamagedValueIsNotedAndOkWritesItAgain)
{
    {
        TRWSetting seed("Sunset.ssp");
        seed.EscKey = false;
        // 30 is 0x1e, which is the dword text that the replacement below looks for.
        seed.MaxRunTime = 30;
        ASSERT_TRUE(seed.Save());
    }
    QFile f(dir.filePath("registry.reg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    text.replace("\"Max Run Time\"=dword:0000001e", "\"Max Run Time\"=dword:zz");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();

    auto d = open(project());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(dir.filePath("registry.reg") + ", line 17: Damaged data for 'Max Run Time'"))
        << messages[0].toStdString();
    EXPECT_FALSE(child<QCheckBox>(*d, "ckbEscKey")->isChecked()) << "the other values still load";
    // The damaged value falls back to its default of 60 and not to the seeded 30, and OK then
    // writes that 60 to the file.
    EXPECT_EQ(child<QSpinBox>(*d, "udMaxRunTime")->value(), 60);
    child<QPushButton>(*d, "btnOK")->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const TRWSetting after = stored();
    EXPECT_TRUE(after.LoadNotes.isEmpty());
    EXPECT_EQ(after.MaxRunTime, 60);
    EXPECT_FALSE(after.EscKey);
}

TEST_F(SettingDialogTest, OversizedFileIsNotedAndSavingSaysItFailed)
{
    QFile f(dir.filePath("registry.reg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\n");
    // A semicolon starts a comment in this format, so the file is well formed and only its size,
    // 17 MB against a limit of 16 MB, can be the reason for the message.
    f.write(QByteArray(17 * 1024 * 1024, ';'));
    f.close();
    auto d = open(project());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("is larger than 16 MB")) << messages[0].toStdString();
    child<QPushButton>(*d, "btnOK")->click();
    EXPECT_NE(d->result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "The settings could not be saved: '" + dir.filePath("registry.reg") + "' is larger than 16 MB");
}

// The slider runs opposite to the stored number: position = 20 - sensitivity, so 5 is shown at 15.
// Its lowest position is 1: a stored 25 would give -5, is shown at 1 and is saved as 19. A stored
// -3 would give 23, is shown at 20 and is saved as 0. The run time is held within 1 to 999 in the
// same way.
TEST_F(SettingDialogTest, TrackBarMirrorsSensitivityAndControlsClampTheirRanges)
{
    struct Case {
        int sensitivity, position, savedSensitivity;
        int runTime, shownRunTime;
    } cases[] = {
        {5, 15, 5, 60, 60}, {0, 20, 0, 1, 1}, {19, 1, 19, 999, 999}, {25, 1, 19, 0, 1}, {-3, 20, 0, 1500, 999},
    };
    for (const Case& c : cases) {
        TRWSetting seed("Sunset.ssp");
        seed.MouseSensitivity = c.sensitivity;
        seed.MaxRunTime = c.runTime;
        seed.KeyValue = "xy";
        ASSERT_TRUE(seed.Save());
        auto d = open(project());
        EXPECT_EQ(child<QSlider>(*d, "tbMouseSensitivity")->value(), c.position) << c.sensitivity;
        EXPECT_EQ(child<QSpinBox>(*d, "udMaxRunTime")->value(), c.shownRunTime) << c.runTime;
        // The key box keeps a single character, so "xy" is cut to "x".
        EXPECT_EQ(child<QLineEdit>(*d, "edtKeyValue")->text(), QString("x"));
        ASSERT_TRUE(d->SaveSettings());
        EXPECT_EQ(stored().MouseSensitivity, c.savedSensitivity) << c.sensitivity;
        EXPECT_EQ(stored().MaxRunTime, c.shownRunTime) << c.runTime;
    }
}

TEST_F(SettingDialogTest, ValueTableDefaultsAndDialogAgree)
{
    // The names in the order of the SettingValues table. The loop runs to the size of that table,
    // so a value added there needs its name here at the same position.
    const char* order[] = {"Enabled password", "Pwd", "Mouse Sensitivity", "Mouse Move", "Mouse Left Click",
                           "Mouse Right Click", "Mouse Double Click", "Esc Key", "Enter Key", "Specified Key",
                           "Key Value", "Enabled Music", "Use Max Run Time", "Max Run Time"};
    auto d = open(project());
    for (size_t i = 0; i < SettingValues.size(); ++i) {
        const SettingValue& v = SettingValues[i];
        EXPECT_STREQ(v.Name, order[i]);
        if (!v.Control) {
            EXPECT_STREQ(v.Name, "Pwd"); // the stored password is never shown
            continue;
        }
        QWidget* w = d->findChild<QWidget*>(v.Control);
        ASSERT_NE(w, nullptr) << v.Control;
        switch (v.Kind) {
        case SettingValue::Type::Flag: EXPECT_TRUE(qobject_cast<QCheckBox*>(w)) << v.Control; break;
        case SettingValue::Type::Number:
            EXPECT_TRUE(qobject_cast<QSlider*>(w) || qobject_cast<QSpinBox*>(w)) << v.Control;
            break;
        case SettingValue::Type::Text: EXPECT_TRUE(qobject_cast<QLineEdit*>(w)) << v.Control; break;
        }
    }
    // A fresh machine: what the dialog shows and saves untouched is the table's defaults.
    ASSERT_TRUE(d->SaveSettings());
    TRWSetting saved("Sunset.ssp");
    ASSERT_TRUE(saved.Load());
    for (const SettingValue& v : SettingValues) {
        switch (v.Kind) {
        // The table holds pointers to members, so one loop can compare each field of the loaded
        // object with its own default.
        case SettingValue::Type::Flag: EXPECT_EQ(saved.*v.Flag, v.Default != 0) << v.Name; break;
        case SettingValue::Type::Number: EXPECT_EQ(saved.*v.Number, v.Default) << v.Name; break;
        case SettingValue::Type::Text: EXPECT_EQ(saved.*v.Text, QString(v.DefaultText)) << v.Name; break;
        }
    }
}

TEST_F(SettingDialogTest, OnlyWebAndMailAddressesAreHandedOver)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/a?b=1", "http://example.com/a?b=1"},
        {"HTTPS://example.com", "https://example.com"},
        {"www.example.com/page", "http://www.example.com/page"},
        {"  example.org  ", "http://example.org"},
        {"mailto:ann@example.com", "mailto:ann@example.com"},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"C:\\Windows\\evil.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://example.com", nullptr},
        {"../secret", nullptr},
        {"", nullptr},
    };
    for (const auto& [address, expected] : cases) {
        const auto url = gf::SafeWebAddress(address);
        if (expected) {
            ASSERT_TRUE(url.has_value()) << address;
            EXPECT_EQ(url->toString(), QString(expected)) << address;
        } else {
            EXPECT_FALSE(url.has_value()) << address << " -> " << url->toString().toStdString();
        }
    }

    auto p = project();
    p->ShowAuthorInfo = p->ShowWebSite = true;
    p->WebSite = "www.example.com";
    auto d = open(std::move(p));
    std::vector<QUrl> opened;
    // Replaces the hook that open() installed, so the URLs are recorded and no browser starts.
    d->OpenUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    child<QPushButton>(*d, "btnvisit")->click();
    child<QAction>(*d, "mmVisitourwebsite")->trigger();
    // The address is changed after the dialog was filled, so the click must check the project's
    // current value. The list keeps its two earlier entries, one from the button and one from the
    // menu.
    d->Project->WebSite = "file:///etc/passwd";
    child<QPushButton>(*d, "btnvisit")->click();
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("http://www.example.com"), QUrl("http://www.example.com")}));
}

TEST_F(SettingDialogTest, AboutBoxNamesTheShow)
{
    TProjectInfo p(QString("/nonexistent/show.scr"));
    p.ProjectName = "Sunset";
    p.Version = "2.1";
    p.CopyrightHolder = "H";
    p.Texts[38] = "Version:";
    p.Texts[39] = "Memory:";
    TfSettingAbout about(p);
    about.FormShow();
    EXPECT_EQ(about.windowTitle(), QString("About Sunset"));
    EXPECT_EQ(child<QLabel>(about, "lbProjectName")->text(), QString("Sunset"));
    EXPECT_EQ(child<QLabel>(about, "lbVersion")->text(), QString("2.1"));
    EXPECT_EQ(child<QLabel>(about, "lbCopyright")->text(), QString("Copyright(c), H, All rights reserved."));
    EXPECT_EQ(child<QLabel>(about, "labelversion")->text(), QString("Version:"));
    EXPECT_EQ(child<QLabel>(about, "lbavailmemory")->text(), QString("Memory:"));
    // The amount depends on the machine, so the label is compared with a fresh calculation and not
    // with a fixed text.
    EXPECT_EQ(child<QLabel>(about, "lbMemory")->text(), gf::MemoryText(gf::TotalPhysicalMemory()));
    EXPECT_EQ(child<QWidget>(about, "imgAbout")->geometry(), QRect(20, 16, 32, 32));

    TProjectInfo bare(QString("/nonexistent/show.scr"));
    TfSettingAbout plain(bare);
    plain.FormShow();
    EXPECT_EQ(child<QLabel>(plain, "lbVersion")->text(), QString("1.0"));
    EXPECT_EQ(child<QLabel>(plain, "lbCopyright")->text(), QString("Copyright(c), , All rights reserved."));
    EXPECT_EQ(child<QLabel>(plain, "labelversion")->text(), QString());

    // Bytes are divided by 1024 and rounded down: 512 * 1024 * 1024 bytes give 524288 K, and 1023
    // bytes give 0 K.
    EXPECT_EQ(gf::MemoryText(512ull * 1024 * 1024), QString("524288 K"));
    EXPECT_EQ(gf::MemoryText(1023), QString("0 K"));
    EXPECT_GT(gf::TotalPhysicalMemory(), 0u);
    const QImage icon = gf::AboutIcon();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_LE(icon.colorCount(), 16);
}

TEST_F(SettingDialogTest, AboutMenuOpensTheBoxForThisProject)
{
    auto p = project();
    // Taken before the dialog becomes the owner; moving a unique_ptr leaves the object at its
    // address, so the pointer can be compared at the end.
    TProjectInfo* raw = p.get();
    auto d = open(std::move(p));
    TProjectInfo* shown = nullptr;
    // The hook stands in for the real about box and only notes which project it was given.
    d->ShowAbout = [&](TProjectInfo& project) { shown = &project; };
    child<QAction>(*d, "About1")->trigger();
    EXPECT_EQ(shown, raw);
}

} // namespace
