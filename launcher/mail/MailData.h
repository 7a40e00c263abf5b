#pragma once
// The error-mail settings of OvLauncher, section "Mail" of its settings file.

#include "mMailer10.h"

#include <QString>

class TMemIniFile;

struct TMailData
{
    QString SMTP;
    QString Username;
    QString Password; // plain in memory, encoded in the file
    QString Sender;
    QString ReplyTo;
    QString Recipients; // comma-separated
    QString Subject;
    int Port = 25;
    TSecTransfer SecureMode = stNone;
    bool WriteLog = false; // this session only, never stored
    bool Enabled = false;
};

inline constexpr char MailSection[] = "Mail";

// The defaults of a fresh settings file: sender "OvLauncher", the translated report subject.
TMailData DefaultMailData();
// Reads section "Mail"; Enabled is false when the server or the recipients are missing. An unknown
// secure mode becomes stNone, a port outside 1..65535 the default for the mode.
TMailData ReadMailData(const TMemIniFile& Ini);
// Erases section "Mail" and writes every stored field, the password encoded.
void WriteMailData(TMemIniFile& Ini, const TMailData& Data);
