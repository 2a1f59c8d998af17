// TfGetpassword: the small modal prompt that asks for the viewer's password before the show
// closes or the settings dialog opens. The typed text is masked and never shown or stored.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TfGetpassword : public QDialog {
    Q_OBJECT
public:
    explicit TfGetpassword(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* edtpassword;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel
};

struct PasswordAnswer {
    bool Ok = false; // closed with OK
    QString Text;    // the typed text when Ok, else empty
};

// Creates the prompt, runs it modally (timers keep firing under it), frees it.
PasswordAnswer AskPassword(QWidget* parent = nullptr);
