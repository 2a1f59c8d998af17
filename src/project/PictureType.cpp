// Picture type codes from file names, and the extension a stored name gives its temporary copy.
#include "project/ProjectInfo.h"

#include "platform/readers/PictureFormats.h"

int PictureTypeOf(QByteArrayView fileName)
{
    QByteArray name = fileName.toByteArray().toLower();
    if (name.isEmpty())
        return 255;
    if (name.endsWith('.'))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray extension = '.' + (dot >= 0 ? name.mid(dot + 1) : name);
    // Tested format by format; the first extension the dotted name begins with decides.
    for (const gf::readers::PictureFormat& format : gf::readers::PictureFormats()) {
        for (std::string_view ext : format.extensions) {
            if (!ext.empty() && extension.startsWith(QByteArrayView(ext.data(), qsizetype(ext.size()))))
                return format.code;
        }
    }
    return 255;
}

QByteArray StoredExtension(QByteArrayView storedName)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < storedName.size(); ++i) {
        const char c = storedName[i];
        if (c == '\\' || c == ':' || c == '/')
            start = i + 1;
    }
    const QByteArrayView last = storedName.sliced(start);
    const qsizetype dot = last.indexOf('.');
    return dot < 0 ? QByteArray() : last.sliced(dot).toByteArray();
}
