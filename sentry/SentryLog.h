#pragma once
// OvSentry's daily log file: UTF-8 with a byte-order mark when it is made, lines appended while a
// backup runs. The monitoring cycle decides when it is open; this class only writes it.

#include "platform/FileSystem.h"

#include <QDate>
#include <QString>

class TSentryLogFile
{
public:
    // Dir + "OvSentry yyyy-mm-dd.log".
    static QString DailyName(const QString& Dir, const QDate& Day);

    // Opens Name for appending, making it with the byte-order mark when it is new. On failure the
    // log's error line ("  *** name: reason"), on success an empty text.
    QString Open(const QString& Name);
    // Appends Line and a line feed; false when the file could not take it (it is closed then).
    bool Append(const QString& Line);
    void Close();
    bool IsOpen() const { return FFile.IsOpen(); }
    QString Name() const { return FFile.Name(); }

private:
    Platform::TFile FFile;
};
