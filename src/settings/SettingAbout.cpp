/*
 * Lays out a small About box and fills it with the show's decoded texts and the machine's memory
 * size. The constructor sets fixed positions and placeholder labels, and FormShow then finds those
 * labels by object name and replaces their text, so it must run before exec. The icon is painted
 * in code, and the memory figure passes from the system call through a plain formatter.
 */
#include "settings/SettingAbout.h"

#include "project/ProjectInfo.h"
#include "settings/Setting.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <sys/sysinfo.h>

namespace gf {

// Paints in 32-bit colour because QPainter cannot draw on an indexed image, and converts to the
// 16-entry palette at the end.
QImage AboutIcon()
{
    // The classic 16-colour palette; everything below is drawn in exactly these colours.
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    QImage canvas(32, 32, QImage::Format_RGB32);
    // The same teal as the panel behind the icon, so the icon's background blends into it.
    canvas.fill(palette[6]);
    {
        QPainter p(&canvas);
        // Smoothed edges would produce mixed colours that the palette lacks.
        p.setRenderHint(QPainter::Antialiasing, false);
        // A monitor on its stand ...
        p.fillRect(11, 25, 10, 3, QColor(palette[8]));
        p.fillRect(7, 28, 18, 2, QColor(palette[7]));
        p.fillRect(2, 3, 28, 22, QColor(palette[7]));
        p.setPen(QColor(palette[15]));
        p.drawLine(2, 3, 29, 3);
        p.drawLine(2, 3, 2, 24);
        p.setPen(QColor(palette[0]));
        p.drawLine(2, 24, 29, 24);
        p.drawLine(29, 3, 29, 24);
        // ... showing a night sky with a moon and stars.
        p.fillRect(5, 6, 22, 15, QColor(palette[4]));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(palette[11]));
        p.drawEllipse(17, 8, 7, 7);
        p.setBrush(QColor(palette[4]));
        // A second disc in the sky's colour, two pixels right and one up, covers part of the
        // yellow one and leaves a crescent.
        p.drawEllipse(19, 7, 7, 7);
        p.setPen(QColor(palette[15]));
        for (const QPoint& star : {QPoint(8, 9), QPoint(12, 13), QPoint(7, 17), QPoint(14, 8), QPoint(22, 18)})
            p.drawPoint(star);
        p.setPen(QColor(palette[14]));
        // Two crossing lines of three pixels form one larger star.
        p.drawLine(10, 17, 12, 17);
        p.drawLine(11, 16, 11, 18);
        p.setPen(QColor(palette[10]));
        p.drawPoint(26, 22);
    }
    // Every colour drawn is in the palette, so the conversion needs no dithering and matches
    // exactly.
    return canvas.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::AvoidDither);
}

unsigned long long TotalPhysicalMemory()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return 0;
    // totalram counts blocks of mem_unit bytes: 2097152 blocks of 4096 make 8589934592. The cast
    // comes before the multiplication so that it cannot overflow where long has 32 bits.
    return static_cast<unsigned long long>(info.totalram) * info.mem_unit;
}

QString MemoryText(unsigned long long bytes)
{
    // The division drops the remainder: 1536 bytes give "1 K", and an unknown size of 0 gives "0
    // K".
    return QString::number(bytes / 1024) + " K";
}

} // namespace gf

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

TfSettingAbout::TfSettingAbout(TProjectInfo& project, QWidget* parent) : QDialog(parent), project_(project)
{
    setObjectName("fSettingAbout");
    setWindowTitle("About");
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(300, 140);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(7, 8, 73, 64);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the panel would not paint the background colour set in its palette below.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0, 128, 128));
    panel->setPalette(pal);
    auto* image = new QLabel(panel);
    image->setObjectName("imgAbout");
    image->setScaledContents(true);
    image->setPixmap(QPixmap::fromImage(gf::AboutIcon()));
    image->resize(32, 32);

    label(this, "lbProjectName", "lbProjectName", 96, 9);
    label(this, "labelversion", "Version", 96, 27);
    label(this, "lbVersion", "lbVersion", 138, 27);
    auto* rights = new QLabel(this);
    rights->setObjectName("lbCopyright");
    rights->setGeometry(97, 46, 200, 37);
    // Wrapping also marks this label for FormShow, which leaves its fixed area of 200 by 37 alone.
    rights->setWordWrap(true);
    rights->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setGeometry(3, 89, 294, 2);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    label(this, "lbavailmemory", "Memory Available to Windows:", 8, 104);
    label(this, "lbMemory", "lbMemory", 8, 120);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("SpeedButton2");
    ok->setGeometry(216, 105, 65, 25);
    connect(ok, &QPushButton::clicked, this, &TfSettingAbout::SpeedButton2Click);
}

// Needs the project record to be read already. Entries 38 and 39 of Texts replace the two English
// captions set by the constructor.
void TfSettingAbout::FormShow()
{
    const QString name = project_.DecodeText(project_.ProjectName);
    setWindowTitle("About " + name);
    auto set = [this](const char* control, const QString& text) {
        auto* l = findChild<QLabel*>(control);
        l->setText(text);
        // Resizing a wrapping label would give up its fixed area, so only single-line labels are
        // fitted to their text.
        if (!l->wordWrap())
            l->adjustSize();
    };
    set("lbProjectName", name);
    set("lbVersion", project_.DecodeText(project_.Version));
    set("lbCopyright", "Copyright(c), " + project_.DecodeText(project_.CopyrightHolder) + ", All rights reserved.");
    set("lbMemory", gf::MemoryText(gf::TotalPhysicalMemory()));
    auto* panel = findChild<QFrame*>("Panel1");
    auto* image = findChild<QLabel*>("imgAbout");
    // Centres the icon with integer division: (73 - 32) / 2 gives 20 across and (64 - 32) / 2
    // gives 16 down.
    image->move((panel->width() - image->width()) / 2, (panel->height() - image->height()) / 2);
    set("labelversion", project_.DecodeText(project_.Texts[38]));
    set("lbavailmemory", project_.DecodeText(project_.Texts[39]));
}

void TfSettingAbout::SpeedButton2Click() { accept(); }
