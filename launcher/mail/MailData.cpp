#include "MailData.h"

#include "LauncherTexts.h"
#include "StoredPassword.h"
#include "base/MemIniFile.h"

using namespace Qt::StringLiterals;

namespace {
const QString Section = QString::fromLatin1(MailSection);
}

TMailData DefaultMailData()
{
    TMailData data;
    data.Sender = u"OvLauncher"_s;
    data.Subject = TrL("OvLauncher error report");
    return data;
}

TMailData ReadMailData(const TMemIniFile& Ini)
{
    const TMailData defaults = DefaultMailData();
    TMailData data;
    data.SMTP = Ini.ReadString(Section, u"SMTP"_s, defaults.SMTP).trimmed();
    data.Username = Ini.ReadString(Section, u"Username"_s, defaults.Username);
    data.Password = DecodeStoredPassword(Ini.ReadString(Section, u"Password"_s, QString()));
    data.Sender = Ini.ReadString(Section, u"Sender"_s, defaults.Sender);
    data.ReplyTo = Ini.ReadString(Section, u"ReplyTo"_s, defaults.ReplyTo);
    data.Recipients = Ini.ReadString(Section, u"Recipients"_s, defaults.Recipients);
    data.Subject = Ini.ReadString(Section, u"Subject"_s, defaults.Subject);
    const int mode = Ini.ReadInteger(Section, u"UseTLS"_s, stNone);
    data.SecureMode = (mode >= stNone && mode <= stImplicit) ? static_cast<TSecTransfer>(mode) : stNone;
    data.Port = Ini.ReadInteger(Section, u"Port"_s, DefaultPort(data.SecureMode));
    if (data.Port < 1 || data.Port > 65535) data.Port = DefaultPort(data.SecureMode);
    data.Enabled = Ini.ReadBool(Section, u"Enabled"_s, false);
    if (data.SMTP.isEmpty() || data.Recipients.trimmed().isEmpty()) data.Enabled = false;
    return data;
}

void WriteMailData(TMemIniFile& Ini, const TMailData& Data)
{
    Ini.EraseSection(Section);
    Ini.WriteString(Section, u"SMTP"_s, Data.SMTP);
    Ini.WriteString(Section, u"Username"_s, Data.Username);
    Ini.WriteString(Section, u"Password"_s, EncodeStoredPassword(Data.Password));
    Ini.WriteString(Section, u"Sender"_s, Data.Sender);
    Ini.WriteString(Section, u"ReplyTo"_s, Data.ReplyTo);
    Ini.WriteString(Section, u"Recipients"_s, Data.Recipients);
    Ini.WriteString(Section, u"Subject"_s, Data.Subject);
    Ini.WriteInteger(Section, u"Port"_s, Data.Port);
    Ini.WriteInteger(Section, u"UseTLS"_s, Data.SecureMode);
    Ini.WriteBool(Section, u"Enabled"_s, Data.Enabled);
}
