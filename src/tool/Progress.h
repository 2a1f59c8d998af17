// The pack log on stderr. On a terminal: one progress line (files done of total, bytes, rate,
// time left) redrawn at most 10 times a second. Elsewhere only the lines that matter (skipped
// files, pictures changed, errors). Both end with a one-line summary.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace gf::tool {

class Progress {
public:
    Progress();
    // A log for another program (the player's live folder): every line goes to lines, and no
    // progress line is drawn.
    explicit Progress(std::function<void(const QString&)> lines);

    bool OnTerminal() const { return onTerminal_; }
    void Start(int files, qint64 bytes);
    void Add(qint64 bytes);
    void FileDone();
    // A line of the log; printed wherever stderr goes.
    void Note(const QString& line);
    // The summary line; clears the progress line.
    void Finish(const QString& summary);

private:
    void draw(bool force);
    void clearLine();

    std::function<void(const QString&)> lines_;
    bool onTerminal_ = false;
    bool drawn_ = false;
    int files_ = 0, filesDone_ = 0;
    qint64 bytes_ = 0, bytesDone_ = 0;
    QElapsedTimer clock_;
    qint64 lastDraw_ = -1000;
};

// "1.9 GB", "412.3 MB", "17 KB", "12 bytes".
QString sizeText(qint64 bytes);

} // namespace gf::tool
