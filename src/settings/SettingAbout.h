// TfSettingAbout: the small About box of the settings dialog. Names the show, its version and
// the holder of its rights, and the machine's memory.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class TProjectInfo;

class TfSettingAbout : public QDialog {
    Q_OBJECT
public:
    // project stays owned by the caller and must outlive the box.
    explicit TfSettingAbout(TProjectInfo& project, QWidget* parent = nullptr);

    void FormShow();
    void SpeedButton2Click();

private:
    TProjectInfo& project_;
};

namespace gf {

// The box's 32 x 32 icon, 16 colours.
QImage AboutIcon();
// Total physical memory in bytes; 0 when the system does not say.
unsigned long long TotalPhysicalMemory();
// bytes div 1024 in decimal, followed by " K".
QString MemoryText(unsigned long long bytes);

} // namespace gf
