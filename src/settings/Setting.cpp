/*
 * Builds the settings dialog in code, fills it from a show's project record and stored settings,
 * and writes the viewer's changes back. The parts meet through object names: the builders assign
 * them, and the caption table, the settings table and the findChild calls look them up, so a
 * control must be renamed in all those places together. The constructors only build widgets;
 * FormShow has to run before the dialog is used, because it creates Settings and loads what the
 * handlers need. Values then travel from Settings to the controls in fillControls and come back
 * through SaveSettings, which deals with the password boxes before the other controls.
 */
#include "settings/Setting.h"

#include "settings/SettingAbout.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gf {

std::optional<QUrl> SafeWebAddress(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Group 1 captures the scheme without its colon. The object is static, so the pattern is
    // compiled once and not on each call.
    static const QRegularExpression schemePattern("^([A-Za-z][A-Za-z0-9+.-]*):");
    const auto match = schemePattern.match(text);
    // A host with a port but no scheme, such as "host:80", does match the pattern, with "host" as
    // its scheme, and so ends as nullopt further down.
    if (!match.hasMatch()) {
        // A bare host name ("www.example.com/page"): only letters and digits may start it.
        if (!text[0].isLetterOrNumber())
            return std::nullopt;
        // StrictMode makes QUrl reject malformed text, where the default mode would try to repair
        // it.
        const QUrl url("http://" + text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    // Schemes are case-insensitive, so "HTTPS:" has to compare equal to "https" below.
    const QString scheme = match.captured(1).toLower();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // A valid URL can still lack a host: "http:/page" parses with an empty one, hence the second
    // test.
    if ((scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return url;
    // A mail address sits in the URL's path and has no host, so the path is what must not be empty
    // here.
    if (scheme == "mailto" && !url.path().isEmpty())
        return url;
    return std::nullopt;
}

// The dialog lives on the stack, and FormShow runs before exec so that an exception leaves before
// anything is displayed. The result of exec is dropped because the dialog does its own saving.
void OpenSettingsDialog(const QString& programFile, QWidget* owner)
{
    TfSetting dialog(programFile, owner);
    dialog.FormShow();
    dialog.exec();
}

} // namespace gf

namespace {

// Caption replacements: entry of Texts -> the control whose caption it becomes.
struct Caption {
    // Index into the project's Texts.
    int entry;
    const char* control;
};
// Each name must equal the object name given to the control by a builder; applyTexts silently
// passes over a name it cannot find. Entry 4 has no control here, and entries 38 and 39 are used
// by the About box.
constexpr Caption kCaptions[] = {
    {0, "File1"}, {1, "Save1"}, {2, "Exit1"}, {3, "Action1"}, {5, "mmVisitourwebsite"},
    {6, "mmHelp"}, {7, "About1"}, {8, "tbNormal"}, {9, "tbAdvance"}, {10, "tbAuthInfo"},
    {11, "tbDesc"}, {12, "btnOK"}, {13, "btnCancel"}, {14, "gbpasswordsetting"},
    {15, "ckbEnabledPassword"}, {16, "lbpassword"}, {17, "lbconfirm"}, {18, "gbmousesensitivy"},
    {19, "btnlow"}, {20, "btnhigh"}, {21, "gbcloseevent"}, {22, "ckbMouseMove"},
    {23, "ckbMouseLeftClick"}, {24, "ckbMouseRightClick"}, {25, "ckbMouseDoubleClick"},
    {26, "ckbEscKey"}, {27, "ckbEnterkey"}, {28, "ckbSpecifyKey"}, {29, "lbnotice"},
    {30, "ckbEnabledMusic"}, {31, "ckbMaxRuntime"}, {32, "lbmaxtime"}, {33, "lbminutes"},
    {34, "lbauthorname"}, {35, "lbwebsite"}, {36, "lbauthoremail"}, {37, "btnvisit"},
};

// Pixel size of the area below the menu bar. Button and page positions are absolute within it, so
// changing these numbers means changing the coordinates in the builders too.
constexpr int kClientWidth = 450;
constexpr int kClientHeight = 262;
constexpr int kImagePanelWidth = 121;

// The parent owns the new widget and deletes it, so callers may ignore the returned pointer.
template <class W>
W* make(QWidget* parent, const char* name, int x, int y)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    w->move(x, y);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y)
{
    auto* l = make<QLabel>(parent, name, x, y);
    l->setText(text);
    // No layout manages these labels, so they must be sized to their text here and again whenever
    // the text changes.
    l->adjustSize();
    return l;
}

QCheckBox* check(QWidget* parent, const char* name, const char* text, int x, int y)
{
    auto* c = make<QCheckBox>(parent, name, x, y);
    c->setText(text);
    c->adjustSize();
    return c;
}

QPushButton* flatButton(QWidget* parent, const char* name, const char* text, QRect r)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setGeometry(r);
    // Keeps the link-like buttons out of the keyboard's tab order; they react to the mouse only.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet("QPushButton { color: blue; border: none; }");
    return b;
}

QLineEdit* passwordEdit(QWidget* parent, const char* name, QRect r)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, which replaces the style's own masking character.
    e->setStyleSheet("lineedit-password-character: 42;");
    return e;
}

QPlainTextEdit* memo(QWidget* parent, const char* name, const QColor& colour)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    QPalette pal = m->palette();
    // The Base role is what a text edit paints behind its text; the Window role would leave the
    // text area unchanged.
    pal.setColor(QPalette::Base, colour);
    m->setPalette(pal);
    return m;
}

// A panel that holds a caption label and a value label on one row.
QFrame* infoRow(QWidget* parent, const char* name, int height)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFixedHeight(height);
    return f;
}

// A page whose children stack from the top, edge to edge.
QVBoxLayout* page(QWidget*& widget, const char* name)
{
    // Created without a parent: addTab later takes ownership. The caller gets the page through the
    // reference and its layout as the return value.
    widget = new QWidget;
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QGroupBox* groupBox(QWidget* parent, const char* name, const char* title)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    return box;
}

// The password group has a fixed height and the mouse group, with stretch factor 1, takes what is
// left. Controls inside the groups are placed by coordinates relative to their group.
QWidget* normalPage()
{
    QWidget* normal = nullptr;
    QVBoxLayout* layout = page(normal, "tbNormal");
    layout->setSpacing(0);
    auto* gbPassword = groupBox(normal, "gbpasswordsetting", "Password Setting");
    gbPassword->setFixedHeight(105);
    layout->addWidget(gbPassword);
    check(gbPassword, "ckbEnabledPassword", "Enabled Password", 16, 19);
    label(gbPassword, "lbpassword", "New Password", 16, 46);
    passwordEdit(gbPassword, "edtPassword", QRect(91, 43, 89, 21));
    label(gbPassword, "lbconfirm", "Confirm", 17, 74);
    passwordEdit(gbPassword, "edtConform", QRect(91, 70, 89, 21));
    auto* gbMouse = groupBox(normal, "gbmousesensitivy", "Mouse Sensitivity");
    layout->addWidget(gbMouse, 1);
    flatButton(gbMouse, "btnlow", "Low", QRect(16, 17, 66, 22));
    flatButton(gbMouse, "btnhigh", "High", QRect(240, 17, 66, 22));
    auto* track = new QSlider(Qt::Horizontal, gbMouse);
    track->setObjectName("tbMouseSensitivity");
    track->setGeometry(24, 46, 279, 28);
    // These are slider positions, not stored values; the settings table converts between the two
    // when controls are filled and read.
    track->setRange(1, 20);
    track->setTickPosition(QSlider::TicksBelow);
    track->setTickInterval(1);
    track->setPageStep(10);
    return normal;
}

// The close events, the key that may close the show, music and the run-time limit.
QWidget* advancePage()
{
    QWidget* advance = nullptr;
    QVBoxLayout* layout = page(advance, "tbAdvance");
    auto* gbClose = groupBox(advance, "gbcloseevent", "Close Event");
    gbClose->setFixedHeight(105);
    layout->addWidget(gbClose);
    // Pins the group to the top of the page. The controls below it are outside the layout and rely
    // on its height of 105, the first of them starting at y 119.
    layout->addStretch(1);
    check(gbClose, "ckbMouseMove", "Mouse Move", 15, 18);
    check(gbClose, "ckbMouseLeftClick", "Mouse Left Click", 15, 38);
    check(gbClose, "ckbMouseRightClick", "Mouse Right Click", 15, 58);
    check(gbClose, "ckbMouseDoubleClick", "Mouse Double Click", 15, 79);
    check(gbClose, "ckbEscKey", "Esc Key", 160, 11);
    check(gbClose, "ckbEnterkey", "Enter Key", 160, 32);
    check(gbClose, "ckbSpecifyKey", "A specify Key", 160, 54);
    auto* keyEdit = new QLineEdit("A", gbClose);
    keyEdit->setObjectName("edtKeyValue");
    keyEdit->setGeometry(264, 53, 25, 21);
    // The box holds at most one character.
    keyEdit->setMaxLength(1);
    label(gbClose, "lbnotice", "Notice: the key is case sensitivity", 158, 79);
    check(advance, "ckbEnabledMusic", "Enabled Music", 19, 119);
    check(advance, "ckbMaxRuntime", "Has a maxmize run time once the screen save start up", 20, 141);
    label(advance, "lbmaxtime", "Max Run time", 41, 170);
    auto* upDown = new QSpinBox(advance);
    upDown->setObjectName("udMaxRunTime");
    upDown->setGeometry(113, 167, 48, 21);
    upDown->setRange(1, 999);
    upDown->setWrapping(false);
    // The spin box creates its own inner line edit; naming it makes that field reachable by
    // findChild like the other controls.
    if (auto* edit = upDown->findChild<QLineEdit*>())
        edit->setObjectName("edtMaxruntime");
    label(advance, "lbminutes", "Minutes", 169, 170);
    return advance;
}

// Each row is a separate panel so that showAuthorInfo can hide it whole, after which the layout
// closes the gap. Labels that repeat their own object name are placeholders until that method
// fills them.
QWidget* authorPage()
{
    QWidget* author = nullptr;
    QVBoxLayout* layout = page(author, "tbAuthInfo");
    layout->setSpacing(0);
    auto* plAuthor = infoRow(author, "plAuthor", 25);
    label(plAuthor, "lbauthorname", "Author Name:", 8, 6);
    label(plAuthor, "lbAuthor", "lbAuthor", 90, 6);
    auto* plWeb = infoRow(author, "plAuthweb", 29);
    label(plWeb, "lbwebsite", "Our website:", 8, 8);
    label(plWeb, "lbAuthWebSite", "lbAuthWebSite", 90, 8);
    flatButton(plWeb, "btnvisit", "Visit our website", QRect(218, 3, 97, 25));
    auto* plMail = infoRow(author, "plAuthEMail", 21);
    label(plMail, "lbauthoremail", "Email:", 8, 4);
    label(plMail, "lbEMail", "lbEMail", 90, 4);
    layout->addWidget(plAuthor);
    layout->addWidget(plWeb);
    layout->addWidget(plMail);
    layout->addWidget(memo(author, "edtDesc", QColor(0xF0, 0xF0, 0xF0)), 1);
    layout->addStretch(0);
    return author;
}

// Shows the description when the show hides its author page; otherwise the text goes to edtDesc on
// that page.
QWidget* descriptionPage()
{
    QWidget* desc = nullptr;
    QVBoxLayout* layout = page(desc, "tbDesc");
    layout->addWidget(memo(desc, "memdesc", QColor(0xC8, 0xC8, 0xC8)));
    return desc;
}

// Removes leading and trailing blanks and control characters.
QString trimBlanks(const QString& s)
{
    // The range [b, e) shrinks from both ends. For a space, "ab" and a tab, b moves from 0 to 1
    // and e from 4 to 3, so mid(1, 2) gives "ab". With nothing but blanks b meets e and the result
    // is empty. Characters above 0x7f, such as a no-break space, are kept.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b].unicode() <= 0x20 || s[b].unicode() == 0x7f))
        ++b;
    while (e > b && (s[e - 1].unicode() <= 0x20 || s[e - 1].unicode() == 0x7f))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// Only remembers the file. Project stays null until FormShow creates it, so reading errors arise
// there and not during construction.
TfSetting::TfSetting(const QString& programFile, QWidget* parent)
    : QDialog(parent), programFile_(programFile)
{
    build();
}

// Clearing ownProject_ is what makes FormShow skip reading the record again.
TfSetting::TfSetting(std::unique_ptr<TProjectInfo> project, QWidget* parent)
    : QDialog(parent), Project(std::move(project)), ownProject_(false)
{
    build();
}

TfSetting::~TfSetting() = default;

// The order matters: placePanels reads the image panel and the tab widget, and buildButtons looks
// up btnvisit, which exists only once the author page has been made and added to the tabs.
void TfSetting::build()
{
    setObjectName("fSetting");
    setWindowTitle("Screen Saver Setting");
    // CustomizeWindowHint switches off the default window decorations, so just the ones listed
    // here are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The form was laid out for an 8-point sans-serif; Arial resolves to a metric twin.
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    // Group captions sit on the frame line, as the layout's positions assume.
    setStyleSheet("QWidget { font-family: Arial; font-size: 11px; }"
                  "QGroupBox { border: 1px solid #a0a0a0; border-radius: 2px; margin-top: 6px; }"
                  "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }");

    // Defaults for the three replaceable callbacks. They are set during construction, so a caller
    // can override them before FormShow, which may already show a message.
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ShowAbout = [this](TProjectInfo& project) {
        TfSettingAbout about(project, this);
        // The About box also needs its own FormShow before exec, or its placeholder labels would
        // be displayed.
        about.FormShow();
        about.exec();
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildMenu(*outer);
    client_ = new QWidget(this);
    client_->setFixedSize(kClientWidth, kClientHeight);
    outer->addWidget(client_);
    buildImagePanel();

    // Right: the pages and the two buttons.
    panel3_ = new QWidget(client_);
    panel3_->setObjectName("Panel3");
    pctl_ = new QTabWidget(panel3_);
    pctl_->setObjectName("pctl");
    // addTab makes the page a descendant of the dialog, which lets later findChild calls reach its
    // controls. The English captions stand until applyTexts replaces them.
    pctl_->addTab(normalPage(), "Normal");
    pctl_->addTab(advancePage(), "Advance");
    pctl_->addTab(authorPage(), "Author Infomation");
    pctl_->addTab(descriptionPage(), "Description");
    pctl_->setCurrentIndex(0);
    buildButtons();

    placePanels();
    // Has to come last, since the size hint includes the menu bar and the fixed client area.
    setFixedSize(sizeHint());
}

void TfSetting::buildMenu(QVBoxLayout& outer)
{
    auto* menu = new QMenuBar(this);
    menu->setObjectName("MainMenu");
    // Keeps the menu inside the window on desktops that would otherwise move it to a global bar.
    menu->setNativeMenuBar(false);
    outer.setMenuBar(menu);
    auto* file = menu->addMenu("File");
    file->setObjectName("File1");
    // The name goes on the action itself, because applyTexts and FormShow look actions up in the
    // same way as widgets.
    file->addAction("Save", this, &TfSetting::Save1Click)->setObjectName("Save1");
    file->addAction("Exit", this, &TfSetting::Exit1Click)->setObjectName("Exit1");
    auto* action = menu->addMenu("Action");
    action->setObjectName("Action1");
    action->addAction("Visit our website", this, &TfSetting::mmVisitourwebsiteClick)->setObjectName("mmVisitourwebsite");
    auto* help = menu->addMenu("Help");
    help->setObjectName("mmHelp");
    help->addAction("About", this, &TfSetting::About1Click)->setObjectName("About1");
}

// Left: the author's picture.
void TfSetting::buildImagePanel()
{
    auto* imagePanel = new QFrame(client_);
    imagePanel->setObjectName("plDlgImage");
    imagePanel->setGeometry(0, 0, kImagePanelWidth, kClientHeight);
    plDlgImage_ = imagePanel;
    auto* panel2 = new QFrame(imagePanel);
    panel2->setObjectName("Panel2");
    panel2->setGeometry(10, 1, 100, 250);
    panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel2->setLineWidth(2);
    imgDlg_ = new QLabel(panel2);
    imgDlg_->setObjectName("imgDlg");
    // Fits inside the sunken frame: 2 pixels of border on each side plus 96 by 246 make the
    // panel's 100 by 250.
    imgDlg_->setGeometry(2, 2, 96, 246);
    // Stretches the picture to the label's size without keeping its proportions.
    imgDlg_->setScaledContents(true);
    imgDlg_->setAlignment(Qt::AlignCenter);
}

// Places the buttons at y 231, below the tab widget, which ends at 225.
void TfSetting::buildButtons()
{
    auto* ok = new QPushButton("OK", panel3_);
    ok->setObjectName("btnOK");
    ok->setGeometry(83, 231, 75, 25);
    // Enter presses OK while no other button takes the key.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfSetting::btnOKClick);
    auto* cancel = new QPushButton("Cancel", panel3_);
    cancel->setObjectName("btnCancel");
    cancel->setGeometry(201, 231, 75, 25);
    connect(cancel, &QPushButton::clicked, this, &TfSetting::btnCancelClick);
    connect(findChild<QPushButton*>("btnvisit"), &QPushButton::clicked, this, &TfSetting::btnvisitClick);
}

// Gives the pages the full width when there is no picture. With the picture shown, left is 121 and
// the pages are 329 wide; without it, left is 0 and they are 450 wide.
void TfSetting::placePanels()
{
    // isHidden reflects an explicit hide(). isVisible would be false for each child until the
    // dialog is on screen, and the picture's space would be lost.
    const int left = plDlgImage_->isHidden() ? 0 : kImagePanelWidth;
    panel3_->setGeometry(left, 0, kClientWidth - left, kClientHeight);
    pctl_->setGeometry(0, 0, kClientWidth - left, 225);
}

void TfSetting::FormShow()
{
    if (!Project) {
        Project = std::make_unique<TProjectInfo>(programFile_);
        ownProject_ = true;
    }
    // A project read here is read again on each call, while one handed to the constructor is used
    // as it is.
    if (ownProject_)
        Project->ReadProjectRecord();
    // The settings are opened under the project's name, so the record must have been read by now.
    Settings = std::make_unique<TRWSetting>(Project->ProjectName, RegistryFile);
    Settings->Load();
    // Unreadable settings do not stop the dialog: the viewer is told about them and the filling
    // goes on.
    if (!Settings->LoadNotes.isEmpty())
        ShowMessage("Some settings could not be read and were reset; OK saves them again.\n\n"
                    + Settings->LoadNotes.join('\n'));

    showDialogPicture();
    const TProjectInfo& p = *Project;
    // Exactly one of these two pages is visible, since both tests use the same flag.
    pctl_->setTabVisible(pctl_->indexOf(findChild<QWidget*>("tbAuthInfo")), p.ShowAuthorInfo);
    pctl_->setTabVisible(pctl_->indexOf(findChild<QWidget*>("tbDesc")), !p.ShowAuthorInfo);
    // Changing tab visibility can move the current tab, so the first page is selected again.
    pctl_->setCurrentIndex(0);

    // The website menu also depends on the author page: with that page hidden it disappears even
    // if ShowWebSite is set. Its one action is hidden along with it.
    const bool web = p.ShowWebSite && p.ShowAuthorInfo;
    findChild<QMenu*>("Action1")->menuAction()->setVisible(web);
    findChild<QAction*>("mmVisitourwebsite")->setVisible(web);
    findChild<QMenu*>("mmHelp")->menuAction()->setVisible(p.ShowHelpMenu);

    if (p.ShowAuthorInfo)
        showAuthorInfo();
    else
        findChild<QPlainTextEdit*>("memdesc")->setPlainText(p.DecodeText(p.Description));

    // Any nonzero value locks these two boxes. fillControls then clears them, so they show neither
    // tick nor choice.
    if (p.RightClickMenu != 0) {
        findChild<QCheckBox*>("ckbMouseMove")->setEnabled(false);
        findChild<QCheckBox*>("ckbMouseRightClick")->setEnabled(false);
    }
    fillControls();
    setCursor(Qt::ArrowCursor);
    applyTexts();
}

void TfSetting::showDialogPicture()
{
    if (Project->HasDialogPicture) {
        QByteArray stream;
        int type = 0;
        // If no stream can be fetched, the panel still appears, just without a picture.
        if (Project->GetDialogPicture(stream, type)) {
            // A picture that does not decode leaves the panel empty: the viewer must still
            // reach the settings.
            QImage picture;
            try {
                // Type 2 is passed on as 2 and any other value as 1.
                DecodePicture(stream, picture, type == 2 ? 2 : 1);
            } catch (const gf::DecodeError&) {
                // Drops whatever the failed decoding may have left behind; the null image then
                // becomes a null pixmap.
                picture = QImage();
            }
            imgDlg_->setPixmap(QPixmap::fromImage(picture));
        }
        plDlgImage_->show();
    } else {
        plDlgImage_->hide();
    }
    // Must follow show() or hide(), because the placement depends on the panel's hidden state.
    placePanels();
}

// Fills only the rows the show wants displayed and hides the others, whose labels keep their
// placeholders.
void TfSetting::showAuthorInfo()
{
    const TProjectInfo& p = *Project;
    auto setLabel = [this](const char* name, const QByteArray& text) {
        auto* l = findChild<QLabel*>(name);
        l->setText(Project->DecodeText(text));
        // Without this, a text longer than the placeholder would be cut off at the old width.
        l->adjustSize();
    };
    setLabel("lbAuthor", p.AuthorName);
    findChild<QWidget*>("plAuthweb")->setVisible(p.ShowWebSite);
    if (p.ShowWebSite)
        setLabel("lbAuthWebSite", p.WebSite);
    findChild<QWidget*>("plAuthEMail")->setVisible(p.ShowEMail);
    if (p.ShowEMail)
        setLabel("lbEMail", p.EMail);
    auto* desc = findChild<QPlainTextEdit*>("edtDesc");
    desc->setVisible(p.ShowDescription);
    if (p.ShowDescription)
        desc->setPlainText(p.DecodeText(p.Description));
}

// Picks the setter by the control's actual type, and the order of the tests matters. Tab pages
// come first because their caption belongs to the tab widget: "tbNormal" has index 0, so entry 8
// becomes the text of tab 0. Check boxes come before QAbstractButton, which is their base class,
// so that they are also resized.
void TfSetting::applyTexts()
{
    for (const Caption& c : kCaptions) {
        const QString text = Project->DecodeText(Project->Texts[c.entry]);
        QObject* target = findChild<QObject*>(c.control);
        if (auto* page = qobject_cast<QWidget*>(target); page && pctl_->indexOf(page) >= 0) {
            pctl_->setTabText(pctl_->indexOf(page), text);
        } else if (auto* box = qobject_cast<QGroupBox*>(target)) {
            box->setTitle(text);
        } else if (auto* menu = qobject_cast<QMenu*>(target)) {
            menu->setTitle(text);
        } else if (auto* act = qobject_cast<QAction*>(target)) {
            act->setText(text);
        } else if (auto* l = qobject_cast<QLabel*>(target)) {
            l->setText(text);
            l->adjustSize();
        } else if (auto* check = qobject_cast<QCheckBox*>(target)) {
            check->setText(text);
            check->adjustSize();
        } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
            button->setText(text);
        }
    }
}

// Pairs each table entry that names a control with its widget. The pointers refer to entries of
// SettingValues itself, and entries without a control are left out, so takeControls does not touch
// those settings.
std::vector<std::pair<const SettingValue*, QWidget*>> TfSetting::controls() const
{
    std::vector<std::pair<const SettingValue*, QWidget*>> shown;
    for (const SettingValue& v : SettingValues)
        if (v.Control)
            shown.emplace_back(&v, findChild<QWidget*>(v.Control));
    return shown;
}

namespace {
// A number's control is a slider or a spin box.
int numberControlValue(QWidget* w)
{
    // The widget must be one of the two types, since the second cast is not checked.
    auto* slider = qobject_cast<QSlider*>(w);
    return slider ? slider->value() : qobject_cast<QSpinBox*>(w)->value();
}
void setNumberControlValue(QWidget* w, int value)
{
    // Both setters clamp to the control's range: a position of 1500 appears in the spin box as
    // 999, and that is what a later save takes over.
    if (auto* slider = qobject_cast<QSlider*>(w))
        slider->setValue(value);
    else
        qobject_cast<QSpinBox*>(w)->setValue(value);
}
} // namespace

void TfSetting::fillControls()
{
    TRWSetting& s = *Settings;
    for (const auto& [v, w] : controls()) {
        // Kind tells which member pointer of the entry applies and which widget type its control
        // must have.
        switch (v->Kind) {
        case SettingValue::Type::Flag: qobject_cast<QCheckBox*>(w)->setChecked(s.*v->Flag); break;
        case SettingValue::Type::Number: setNumberControlValue(w, v->ControlPosition(s.*v->Number)); break;
        case SettingValue::Type::Text: qobject_cast<QLineEdit*>(w)->setText(s.*v->Text); break;
        }
    }
    // The stored password is not shown. Two empty boxes are also how takePassword recognises that
    // it should stay.
    findChild<QLineEdit*>("edtPassword")->clear();
    findChild<QLineEdit*>("edtConform")->clear();
    // Has to follow the loop, which would otherwise tick the boxes again from the stored flags.
    if (Project->RightClickMenu != 0) {
        findChild<QCheckBox*>("ckbMouseMove")->setChecked(false);
        findChild<QCheckBox*>("ckbMouseRightClick")->setChecked(false);
    }
}

// The password comes first so that a refusal returns before the other settings are changed. With
// the password box unticked, takePassword is not called and the two edits are ignored.
bool TfSetting::SaveSettings()
{
    if (findChild<QCheckBox*>("ckbEnabledPassword")->isChecked() && !takePassword())
        return false;
    takeControls();
    if (Settings->Save())
        return true;
    ShowMessage("The settings could not be saved: " + Settings->SaveProblem);
    return false;
}

bool TfSetting::takePassword()
{
    // Both entries are trimmed before any test, so a password of blanks alone counts as empty and
    // surrounding blanks do not cause a mismatch.
    const QString p = trimBlanks(findChild<QLineEdit*>("edtPassword")->text());
    const QString c = trimBlanks(findChild<QLineEdit*>("edtConform")->text());
    if (p.isEmpty() && c.isEmpty() && Settings->HasPassword())
        return true; // the stored password stays
    // Reached when only the confirmation is filled in, or when both boxes are empty and no
    // password is stored yet.
    if (p.isEmpty()) {
        ShowMessage("Please input password!");
        return false;
    }
    if (p != c) {
        ShowMessage("New Password <> Confirm Password");
        return false;
    }
    try {
        Settings->SetPassword(p);
    } catch (const gf::Error& e) {
        // Digesting can only fail for want of memory; the old settings stand.
        ShowMessage(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// The reverse of fillControls: the same table and the same three kinds, so a new kind needs a case
// in both.
void TfSetting::takeControls()
{
    TRWSetting& s = *Settings;
    for (const auto& [v, w] : controls()) {
        switch (v->Kind) {
        case SettingValue::Type::Flag: s.*v->Flag = qobject_cast<QCheckBox*>(w)->isChecked(); break;
        // Turns the control's position back into the value to be stored.
        case SettingValue::Type::Number: s.*v->Number = v->ValueAtPosition(numberControlValue(w)); break;
        case SettingValue::Type::Text: s.*v->Text = qobject_cast<QLineEdit*>(w)->text(); break;
        }
    }
}

// On failure the dialog stays open with the viewer's entries, after SaveSettings has shown the
// reason.
void TfSetting::btnOKClick()
{
    if (SaveSettings())
        accept();
}

// Closes without saving; whatever an earlier Save wrote remains stored.
void TfSetting::btnCancelClick() { reject(); }

// Keeps the dialog open either way, and the result can be ignored because SaveSettings reports its
// own failures.
void TfSetting::Save1Click() { SaveSettings(); }

void TfSetting::Exit1Click() { reject(); }

// Shared by the menu action and the button on the author page. If the address is refused, the
// click has no effect.
void TfSetting::mmVisitourwebsiteClick()
{
    // The address comes from the show file, so only web and mail addresses are handed over.
    if (const auto url = gf::SafeWebAddress(Project->DecodeText(Project->WebSite)))
        OpenUrl(*url);
}

void TfSetting::btnvisitClick() { mmVisitourwebsiteClick(); }

// The box borrows the project for the length of the call; the dialog keeps ownership.
void TfSetting::About1Click() { ShowAbout(*Project); }
