// A private Wayland compositor for the end-to-end tests: sway on its headless backend (no
// GPU, no input devices, no XWayland), screenshots by grim, synthetic keys by wtype, and the
// real glintforge playing on it. sway refuses to run as root, so when the tests run as root
// the compositor and every client run as the unprivileged user "nobody" (setpriv), with a
// runtime folder and a work folder of its own. Skips where sway or grim is missing.
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sway {

class SwayServer {
public:
    // outputs headless outputs of the given size each, side by side.
    explicit SwayServer(int outputs = 1, QSize size = QSize(640, 480));
    ~SwayServer();
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    // Why the tests cannot run here (sway or grim missing, the user cannot reach the build);
    // empty when they can.
    static QString Missing();
    bool Ok() const { return !display_.isEmpty(); }
    // What went wrong when it did not start (sway's log).
    QString Log() const;

    // A folder the client user owns, for shows, settings and locks.
    QString WorkDir() const { return work_.path(); }
    // The environment of a client on this compositor (a copy of the system's, minus X11).
    QProcessEnvironment Environment() const;
    // Starts program on the compositor as the client user.
    void Start(QProcess& process, const QString& program, const QStringList& arguments,
               const QStringList& extraEnvironment = {}) const;
    // Runs a client to its end; answers its standard output (empty on failure).
    QByteArray Run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;

    // The output's picture (grim); null when grim fails.
    QImage Screenshot(const QString& output = "HEADLESS-1") const;
    // swaymsg -t TYPE: the compositor's JSON answer.
    QByteArray Query(const QString& type) const;
    // One key pressed and released through the virtual-keyboard protocol (wtype -k NAME).
    bool Key(const QString& keyName) const;

private:
    QStringList asUser(const QString& program, const QStringList& arguments) const;

    QTemporaryDir runtime_, work_;
    QProcess sway_;
    QString display_, ipc_;
};

} // namespace sway
