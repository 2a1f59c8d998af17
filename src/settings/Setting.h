// TfSetting: the viewer's settings dialog. It presents the show (dialog picture, author, web
// address, e-mail, description) and edits the show's TRWSetting.
//
// Flow: create, FormShow() (reads the project record and the settings, fills the controls,
// puts the show's texts on the captions; reading errors propagate as exceptions), exec(),
// destroy. OK and "Save" run SaveSettings(); OK closes only when it succeeds.
#pragma once

#include "project/ProjectInfo.h"
#include "settings/ReadWriteSetting.h"

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QTabWidget;
class QVBoxLayout;
class QWidget;

class TfSetting : public QDialog {
    Q_OBJECT
public:
    // The dialog for the show carried by programFile.
    explicit TfSetting(const QString& programFile, QWidget* parent = nullptr);
    // The dialog for a project that is already read (its record is not read again).
    explicit TfSetting(std::unique_ptr<TProjectInfo> project, QWidget* parent = nullptr);
    ~TfSetting() override;

    void FormShow();
    // Takes the controls into Settings and saves them. False (and nothing saved) when the
    // password boxes are refused or the store cannot be written.
    bool SaveSettings();

    void btnOKClick();
    void btnCancelClick();
    void Save1Click();
    void Exit1Click();
    void mmVisitourwebsiteClick();
    void btnvisitClick();
    void About1Click();

    std::unique_ptr<TProjectInfo> Project;
    std::unique_ptr<TRWSetting> Settings;
    QString RegistryFile; // the settings store FormShow opens; empty: the platform default

    // Shows a message to the viewer (default: a modal message box); tests replace it.
    std::function<void(const QString&)> ShowMessage;
    // Hands an address to the desktop (default: QDesktopServices); tests replace it.
    std::function<bool(const QUrl&)> OpenUrl;
    // Runs the About box (default: modal); tests replace it.
    std::function<void(TProjectInfo&)> ShowAbout;

private:
    void build();
    void buildMenu(QVBoxLayout& outer);
    void buildImagePanel();
    void buildButtons();
    void showDialogPicture();
    void showAuthorInfo();
    void applyTexts();
    // The settings the dialog shows, each with its control.
    std::vector<std::pair<const SettingValue*, QWidget*>> controls() const;
    void fillControls();
    // The password boxes into Settings; false (and a message) when they are refused.
    bool takePassword();
    void takeControls();
    void placePanels();

    QString programFile_;
    bool ownProject_ = true;
    QWidget* client_ = nullptr;
    QWidget* plDlgImage_ = nullptr;
    QWidget* panel3_ = nullptr;
    QLabel* imgDlg_ = nullptr;
    QTabWidget* pctl_ = nullptr;
};

namespace gf {

// Only http, https and mailto addresses leave the program; a bare host name is taken as
// http. Anything else (a local file, a program, another scheme) answers nullopt.
std::optional<QUrl> SafeWebAddress(const QString& address);

// Creates the dialog for programFile, shows it modally and destroys it. Reading errors
// propagate to the caller.
void OpenSettingsDialog(const QString& programFile, QWidget* owner = nullptr);

} // namespace gf
