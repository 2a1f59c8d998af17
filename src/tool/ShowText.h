// Show texts in the tool: 8-bit bytes in a Windows code page on one side, JSON strings on the
// other. Windows-1252 unless a show's manifest names another code page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace gf::tool {

inline const QString DefaultCodePage = QStringLiteral("windows-1252");

// Throws gf::Error when Qt has no converter of that name.
void checkCodePage(const QString& codePage);
// A byte the code page leaves undefined becomes U+FFFD.
QString decodeText(QByteArrayView bytes, const QString& codePage);
// False when a character has no byte in the code page.
bool encodeText(const QString& text, const QString& codePage, QByteArray& out);

} // namespace gf::tool
