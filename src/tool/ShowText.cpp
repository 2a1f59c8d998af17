/*
 * Converts show texts between code page bytes and QString, building a fresh converter for each
 * call from the code page's name.
 */
#include "tool/ShowText.h"

#include "platform/Errors.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gf::tool {

void checkCodePage(const QString& codePage)
{
    const QByteArray name = codePage.toLatin1();
    if (!QStringDecoder(name.constData()).isValid() || !QStringEncoder(name.constData()).isValid())
        throw gf::Error("unknown code page '" + codePage.toStdString() + "'");
}

QString decodeText(QByteArrayView bytes, const QString& codePage)
{
    QStringDecoder decoder(codePage.toLatin1().constData(), QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

bool encodeText(const QString& text, const QString& codePage, QByteArray& out)
{
    QStringEncoder encoder(codePage.toLatin1().constData(), QStringConverter::Flag::Stateless);
    out = encoder(text);
    // The error is known only after the assignment above has run the conversion; out is
    // overwritten even when the answer is false.
    return !encoder.hasError();
}

} // namespace gf::tool
