/*
 * Chooses the start-up language and configuration file, then binds the message catalogues for that
 * language. TLanguageSelection builds the configuration file name and lets the "lang", "ini" and
 * "portable" arguments move it or fix the language. It then falls back to the file's LangID and
 * the user's language. InitTranslation runs the selection, binds each domain and stores the result
 * in one process-wide record that GetLanguageCode and GetConfigFileName read.
 */
#include "LangUtils.h"

#include "CmdLineOptions.h"
#include "InitProg.h"
#include "MemIniFile.h"
#include "PathUtils.h"

#include "platform/FileSystem.h"
#include "platform/MessageCatalog.h"
#include "platform/PathRules.h"
#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QDir>

using namespace Platform;

namespace {

// The two-letter codes of the Windows primary languages, in the order of their identifiers (Arabic
// 0x01 to Central Kurdish 0x92). Where a locale of this host names a language that Windows counts as
// a sublanguage (Norwegian Bokmål and Nynorsk, Serbian and Bosnian), its code stands beside the
// primary one, so that its catalogues are found.
constexpr const char* KnownLanguages[] = {
    "ar", "bg", "ca", "zh", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hu", "is", "it", "ja",
    "ko", "nl", "no", "nb", "nn", "pl", "pt", "rm", "ro", "ru", "hr", "sr", "bs", "sk", "sq", "sv", "th",
    "tr", "ur", "id", "uk", "be", "sl", "et", "lv", "lt", "tg", "fa", "vi", "hy", "az", "eu", "mk", "st",
    "ts", "tn", "ve", "xh", "zu", "af", "ka", "fo", "hi", "mt", "se", "ga", "yi", "ms", "kk", "ky", "sw",
    "tk", "uz", "tt", "bn", "pa", "gu", "or", "ta", "te", "kn", "ml", "as", "mr", "sa", "mn", "bo", "cy",
    "km", "lo", "my", "gl", "sd", "si", "iu", "am", "ks", "ne", "fy", "ps", "dv", "ff", "ha", "yo", "qu",
    "ba", "lb", "kl", "ig", "ti", "ii", "br", "ug", "mi", "oc", "co", "rw", "wo", "gd", "ku",
};

// The options of the shared start-up, in this order.
enum
{
    optLang,
    optIni,
    optPortable,
};
constexpr TOptionDef StartupOptions[] = {
    {"lang", TOptionKind::Value},
    {"ini", TOptionKind::Value},
    {"portable", TOptionKind::Flag},
};

// A language code as given: its first two characters.
QString LanguageOf(const QString& Text)
{
    // The code is lower-cased as well, so "DE-at" gives "de"; an empty text gives an empty code.
    return Text.left(2).toLower();
}

QString CatalogueFile(const QString& Folder, const QString& Language, const QString& Domain)
{
    // For Folder "/usr/share/locale", language "de" and domain "backup", this gives
    // "/usr/share/locale/de/LC_MESSAGES/backup.mo".
    return Folder + QLatin1Char('/') + Language + QStringLiteral("/LC_MESSAGES/") + Domain +
           QStringLiteral(".mo");
}

bool HasAnyCatalogue(const QString& Folder, const QString& Domain)
{
    // A folder that cannot be listed counts as holding no catalogue.
    const TResult<QList<TFindData>> entries = ListDirectory(Folder);
    if (!entries) return false;
    for (const TFindData& e : *entries)
        if ((e.Attributes & faDirectory) && FileExists(CatalogueFile(Folder, e.Name, Domain))) return true;
    return false;
}

struct TSelectedLanguage
{
    QString LanguageCode;
    QString ConfigFileName;
};

TSelectedLanguage& Selected()
{
    // The record is empty until InitTranslation stores its result, so the getters return empty
    // strings before that.
    static TSelectedLanguage selected;
    return selected;
}

} // namespace

TLanguageSelection::TLanguageSelection(const TProgramEnvironment& Env) : FEnv(Env) {}

void TLanguageSelection::Select(const QString& Path, const QString& CfgName, const QStringList& Args)
{
    const QString name = CfgName.isEmpty() ? FEnv.ProgramName + QStringLiteral(".cfg") : CfgName;
    // Without a roaming folder, relative paths stay with the program, as AppPath does.
    const QString base = FEnv.RoamingFolder.isEmpty() ? FEnv.ProgramFolder : FEnv.RoamingFolder;
    const QString folder = IsAbsolutePath(Path) ? Path : JoinPath(base, Path);
    FConfigFileName = JoinPath(folder, name);
    // The flag is reset on each call, so a second Select without "portable" does not keep it.
    FPortable = false;

    bool langGiven = false;
    QString code;
    QString p;
    // Later options override earlier ones of the same kind. "portable" sets the folder only when
    // no "ini" came before it, and a later "ini" replaces it, so both orders end with the "ini"
    // value and FPortable set.
    for (const QString& arg : Args) {
        const TOptionMatch m = MatchOption(arg, StartupOptions);
        // Arguments that match no start-up option are ignored here.
        switch (m.Index) {
        case optLang:
            langGiven = true;
            code = LanguageOf(m.Value);
            break;
        case optIni:
            p = ExpandEnvironmentVariables(m.Value);
            break;
        case optPortable:
            FPortable = true;
            if (p.isEmpty()) p = FEnv.ProgramFolder;
            break;
        default:
            break;
        }
    }
    // P is never empty here, which MoveConfigFile relies on when it reads P's last character.
    if (!p.isEmpty()) MoveConfigFile(p);
    // The LangID is read after any move, so a portable or "ini" file supplies its own language.
    if (!langGiven)
        code = LanguageOf(TMemIniFile(FConfigFileName)
                              .ReadString(QStringLiteral("Language"), QStringLiteral("LangID"), QString()));
    // An explicit but empty "lang" also lands here and skips the file's LangID. An unknown user
    // language becomes "en".
    if (code.isEmpty()) code = KnownLanguageOrEnglish(UserLanguageCode());
    FLanguageCode = code;
}

void TLanguageSelection::MoveConfigFile(const QString& P)
{
    const QString currentName = ExtractFileName(FConfigFileName);
    const QString currentFolder = ExtractFilePath(FConfigFileName);
    const bool isFolder = IsPathDelimiter(P.back());
    // A settings file named for a portable start brings its own configuration file beside it.
    const QString name =
        !isFolder && FPortable ? ChangeFileExt(ExtractFileName(P), QStringLiteral(".cfg")) : currentName;
    const QString folderPart = isFolder ? P : ExtractFilePath(P);
    QString folder;
    // Absolute paths are used as given. A relative folder resolves against the program folder for
    // portable starts, else against the current folder. For example, portable "sub/my.ini" gives
    // ProgramFolder/sub/my.cfg, while a plain "conf/" gives CurrentFolder/conf/ with the old file
    // name.
    if (IsAbsolutePath(P))
        folder = folderPart;
    else if (folderPart.isEmpty())
        folder = FPortable ? FEnv.ProgramFolder : currentFolder;
    else
        folder = JoinPath(FPortable ? FEnv.ProgramFolder : FEnv.CurrentFolder, folderPart);
    FConfigFileName = JoinPath(folder, name);
}

QString KnownLanguageOrEnglish(const QString& Code)
{
    // The comparison is exact, so only a lower-case code from the table is kept: "de" stays, while
    // "xx" or "DE" gives "en".
    for (const char* known : KnownLanguages)
        if (Code == QLatin1String(known)) return Code;
    return QStringLiteral("en");
}

QString FindCatalogueFolder(const QString& Domain, const QString& Language)
{
    const QStringList folders = {
        QDir::cleanPath(ExecutableFolder() + QStringLiteral("../share/locale")),
        QStringLiteral(OV_BUILD_LOCALEDIR),
        QStringLiteral(OV_INSTALL_LOCALEDIR),
    };
    // The first pass wants a catalogue for this exact language. The second takes the first folder
    // holding the domain in any language, and with neither the install folder is returned.
    for (const QString& folder : folders)
        if (FileExists(CatalogueFile(folder, Language, Domain))) return folder;
    for (const QString& folder : folders)
        if (HasAnyCatalogue(folder, Domain)) return folder;
    return folders.last();
}

void InitTranslation(const QString& Path, const QString& CfgName, const QStringList& Domains,
                     const QStringList& Args)
{
    TLanguageSelection selection;
    selection.Select(Path, CfgName, Args);
    const QString code = selection.LanguageCode();

    // The program's own domain comes first and duplicates are dropped, so each domain is bound
    // once, to the folder that best matches the language.
    const QString own = ExecutableName().toLower();
    QStringList domains{own};
    for (const QString& d : Domains)
        if (!domains.contains(d)) domains.append(d);
    for (const QString& d : domains)
        BindTextDomain(d, FindCatalogueFolder(d, code));
    SetDefaultTextDomain(own);
    SetMessageLanguage(code);

    Selected() = {code, selection.ConfigFileName()};
}

void InitTranslation(const QString& Path, const QString& CfgName, const QStringList& Domains)
{
    // The program name is dropped from the arguments. Without a QCoreApplication there are no
    // arguments, so only the file and the user's language decide.
    const QStringList args =
        QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
    InitTranslation(Path, CfgName, Domains, args);
}

QString SuiteConfigPath()
{
    // Without a registry IniPath, this returns a relative folder name rather than a full path.
    return GetIniPath(QStringLiteral("Orvanta6/"));
}

QString GetLanguageCode()
{
    return Selected().LanguageCode;
}

QString GetConfigFileName()
{
    return Selected().ConfigFileName;
}
