#pragma once
// Passwords kept in OvLauncher's settings file (group accounts, the mail account) are never stored
// in clear text: padded to a fixed length, encrypted under a key the program builds at run time, and
// written in Ascii85.

#include <QByteArray>
#include <QString>

// The stored text of a password; empty for an empty password. Each call pads with fresh random
// characters, so the same password gives a different text every time.
QString EncodeStoredPassword(const QString& Password);
// The password of a stored text; empty when the text cannot be decoded.
QString DecodeStoredPassword(const QString& Stored);

// Ascii85 as the stored texts use it: "z" for four zero bytes, a last group of n bytes as n + 1
// characters. Decoding gives false on a character outside the alphabet or a lone last character.
QString Ascii85Encode(const QByteArray& Data);
bool Ascii85Decode(const QString& Text, QByteArray& Data);
