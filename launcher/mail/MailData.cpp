/*
 * Loads and stores TMailData in the "Mail" section of a TMemIniFile, repairing out-of-range values
 * on read. The MailTexts table lets reading and writing walk the same key and member pairs.
 * DefaultMailData supplies the fallbacks for keys that are absent.
 */
#include "MailData.h"

#include "StoredPassword.h"
#include "base/MemIniFile.h"
#include "launcher/LauncherTexts.h"

using namespace Qt::StringLiterals;

namespace {

const QString Section = QString::fromLatin1(MailSection);

// The texts stored as they are, in the order they are written after the password.
struct TMailText
{
    const char* Key;
    QString TMailData::*Field;
};
// Member pointers pair each key with its TMailData field, so adding a row adds that field to both
// reading and writing.
constexpr TMailText MailTexts[] = {
    {"Sender", &TMailData::Sender},
    {"ReplyTo", &TMailData::ReplyTo},
    {"Recipients", &TMailData::Recipients},
    {"Subject", &TMailData::Subject},
};

} // namespace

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
    // The stored password always passes through DecodeStoredPassword; the defaults supply none.
    data.Password = DecodeStoredPassword(Ini.ReadString(Section, u"Password"_s, QString()));
    for (const TMailText& t : MailTexts)
        data.*t.Field = Ini.ReadString(Section, QLatin1String(t.Key), defaults.*t.Field);
    const int mode = Ini.ReadInteger(Section, u"UseTLS"_s, stNone);
    // Values outside stNone..stImplicit, e.g. a hand-edited 9, fall back to stNone.
    data.SecureMode = (mode >= stNone && mode <= stImplicit) ? static_cast<TSecTransfer>(mode) : stNone;
    // The port default follows the secure mode read just above, so the mode must be read first; a
    // stored 0 or 70000 also gets that default.
    data.Port = Ini.ReadInteger(Section, u"Port"_s, DefaultPort(data.SecureMode));
    if (data.Port < 1 || data.Port > 65535) data.Port = DefaultPort(data.SecureMode);
    data.Enabled = Ini.ReadBool(Section, u"Enabled"_s, false);
    // Enabled is forced off when the server or the recipients are blank, whatever the file says.
    if (data.SMTP.isEmpty() || data.Recipients.trimmed().isEmpty()) data.Enabled = false;
    return data;
}

void WriteMailData(TMemIniFile& Ini, const TMailData& Data)
{
    // Erasing the section first removes any key that is not written below; WriteLog is never
    // stored.
    Ini.EraseSection(Section);
    Ini.WriteString(Section, u"SMTP"_s, Data.SMTP);
    Ini.WriteString(Section, u"Username"_s, Data.Username);
    Ini.WriteString(Section, u"Password"_s, EncodeStoredPassword(Data.Password));
    for (const TMailText& t : MailTexts)
        Ini.WriteString(Section, QLatin1String(t.Key), Data.*t.Field);
    Ini.WriteInteger(Section, u"Port"_s, Data.Port);
    Ini.WriteInteger(Section, u"UseTLS"_s, Data.SecureMode);
    Ini.WriteBool(Section, u"Enabled"_s, Data.Enabled);
}
