#pragma once
// Passwords stored in OvLauncher's settings file (the SMTP password, the group passwords): the
// password, its length and random padding, encrypted with the copy engine's AES under a key built at
// run time, written in Ascii85 so that the settings file holds printable text only.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline constexpr int StoredPasswordMaxLength = 64; // bytes; longer passwords are cut

// Ascii85 without frame: four bytes as five characters "!" to "u", "z" for four zero bytes, a final
// group of n bytes as n + 1 characters.
QByteArray Ascii85Encode(QByteArrayView Data);
// The inverse; false for a character outside the alphabet, a "z" inside a group, a final group of
// one character, or a group above 2^32 - 1.
bool Ascii85Decode(QByteArrayView Text, QByteArray& Data);

// The stored form of Password; empty for an empty password. The password is kept as UTF-8 bytes, cut
// to 64 bytes at a character boundary.
QString EncodeStoredPassword(const QString& Password);
// The password of a stored text; empty when the text cannot be decoded or decrypted (the user enters
// the password again). Bytes that are no UTF-8 are read as Windows-1252.
QString DecodeStoredPassword(const QString& Stored);

// Overwrites the bytes of a secret before it is released.
void WipeBytes(QByteArray& Secret);
void WipeString(QString& Secret);
