/*
 * Asks for the password in a small fixed-size dialog and returns what was typed. The constructor
 * lays out the field and wires the buttons to accept and reject, which end the modal loop that
 * AskPassword runs.
 */
#include "show/GetPassword.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfGetpassword::TfGetpassword(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Screensaver Password");
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint); // above the full-screen show window
    setFixedSize(259, 82);

    Label1 = new QLabel("Please input password:", this);
    Label1->move(5, 3);
    Label1->adjustSize();

    edtpassword = new QLineEdit(this);
    edtpassword->setGeometry(8, 22, 241, 21);
    edtpassword->setEchoMode(QLineEdit::Password);
    // "*" for every character, whatever mask the desktop's style would choose.
    edtpassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    edtpassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    edtpassword->setContextMenuPolicy(Qt::NoContextMenu); // no copy of the typed text

    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setGeometry(26, 52, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setGeometry(154, 52, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // Centred on the parent's screen, else the primary one: on 1920x1080 the centre (959, 539)
    // less (129, 41) gives (830, 498).
    if (QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    edtpassword->setFocus();
}

PasswordAnswer AskPassword(QWidget* parent)
{
    // The dialog lives on the stack, so parent must not be deleted before this returns.
    TfGetpassword dialog(parent);
    PasswordAnswer answer;
    if (dialog.exec() == QDialog::Accepted) {
        // OK on an empty field gives Ok with empty Text, so callers must test Ok to tell it from
        // Cancel.
        answer.Ok = true;
        answer.Text = dialog.edtpassword->text();
    }
    dialog.edtpassword->clear();
    return answer;
}
