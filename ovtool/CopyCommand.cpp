// ovtool copy: one file through one copy thread, the way the programs copy their files.

#include "ToolCommand.h"

#include "base/LangUtils.h"
#include "base/SafeFormat.h"

#include "copy/AesLib.h"
#include "copy/ExtFileTools.h"

#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include <QFileInfo>

namespace {

// The buffer size for TEncryption; the copy thread itself gets TCopyThread::DefaultBufferSize.
constexpr quint32 BufSize = 262144;

// Names the kind of work on a progress line; acNone and any action not listed print as "prepare".
const char* ActionName(TFileAction Action)
{
    switch (Action) {
    case acCopy:
        return "copy";
    case acCompress:
        return "compress";
    case acUnCompress:
        return "uncompress";
    case acEncrypt:
        return "encrypt";
    case acDecrypt:
        return "decrypt";
    case acVerify:
        return "verify";
    default:
        return "prepare";
    }
}

// An empty new file beside Name, for a copy that replaces Name only once it is complete.
TResult<QString> CreateTempBeside(const QString& Name)
{
    // The file is hidden by a leading dot and lies in the same folder as Name, so the final rename
    // stays inside that folder; e.g. "/d/a.txt" with Digits "7" gives "/d/.a.txt.7.tmp".
    const QFileInfo info(Name);
    Platform::TFile file;
    return Platform::CreateUniqueFile(
        [&](const QString& Digits) {
            return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + Digits +
                   QStringLiteral(".tmp");
        },
        file);
}

// Progress on stderr, one line per whole percent and kind of work.
void SetProgressPrinter(TCopyThread& Thread, TToolStreams& Io)
{
    // The counters live behind shared pointers because the lambda is stored in the thread and
    // called after this function has returned; every call must see the values the previous call
    // left.
    auto last = std::make_shared<std::pair<TFileAction, int>>(acNone, -1);
    auto total = std::make_shared<qint64>(0);
    Thread.SetOnProgress([&Io, last, total](TFileAction Action, qint64 Count, bool) {
        // A negative Count announces the total of a new phase: its absolute value becomes the
        // total and the percent goes back to -1, so the first report of that phase always prints.
        if (Count < 0) {
            *total = -Count;
            *last = {Action, -1};
            return;
        }
        // e.g. a total of 2000000 and a Count of 1500000 give 75; a total of zero prints 100.
        // Count * 100 is computed in 64 bits.
        const int percent = *total > 0 ? static_cast<int>(Count * 100 / *total) : 100;
        // A repeated percent of the same action is dropped; a new action prints even at the same
        // percent.
        if (last->first == Action && last->second == percent) return;
        *last = {Action, percent};
        Io.Err << ActionName(Action) << ' ' << percent << "%\n";
        Io.Err.flush();
    });
}

int RunCopy(const TToolArgs& Args, TToolStreams& Io)
{
    const QStringList& names = Args.Positional();
    // Attributes and time stamps are on unless switched off below; the creation time and the time
    // check are always requested.
    TCopyOptions options{coAttributes, coTimeStamp, coCreationTime, coCheckTime};
    const bool progress = Args.IsSet("progress"), gzip = Args.IsSet("gzip"), zip = Args.IsSet("zip"),
               store = Args.IsSet("store"), encrypt = Args.IsSet("encrypt");
    const QString passwordFile = Args.Value("password-file");
    const int keyMode = KeyModeOption(Args, 3);
    // the switches that stand for one copy option each
    static const struct
    {
        const char* Name;
        TCopyOption Option;
        bool On;
    } switches[] = {
        {"verify", coVerify, true},
        {"overwrite", coOverwrite, true},
        {"no-attributes", coAttributes, false},
        {"no-time", coTimeStamp, false},
        {"alt-streams", coAltStreams, true},
        {"acl", coPermissions, true},
    };
    // Each switch given either adds its option or, for the "no-" switches, removes it from the
    // defaults.
    for (const auto& sw : switches)
        if (Args.IsSet(sw.Name)) {
            if (sw.On)
                options += sw.Option;
            else
                options -= sw.Option;
        }
    // The format checks come after the switches and before the names, so a format conflict is
    // reported first.
    if (gzip && zip) throw EUsageError(QStringLiteral("--gzip and --zip exclude each other"));
    if (store && !zip) throw EUsageError(QStringLiteral("--store goes with --zip"));
    // The two booleans differ exactly when one of --encrypt and --password-file is given without
    // the other.
    if (encrypt != !passwordFile.isEmpty())
        throw EUsageError(QStringLiteral("--encrypt and --password-file go together"));
    // e.g. --gzip adds coCompress alone, --zip adds coZipCompress and coCompress, and --zip
    // --store adds coZipCompress alone.
    if (gzip) options += coCompress;
    if (zip) {
        options += coZipCompress;
        if (!store) options += coCompress;
    }
    if (names.size() != 2) throw EUsageError(QStringLiteral("\"copy\" takes a source and a destination"));
    InitTranslation(SuiteConfigPath(), QStringLiteral("Orvanta.cfg"), {QStringLiteral("units")}, {});

    const QString source = names[0];
    const QString dest = names[1];
    std::unique_ptr<TEncryption> crypt;
    // Without --encrypt crypt stays null and the thread gets a null pointer; --key-mode defaults
    // to 3 here.
    if (encrypt) crypt = std::make_unique<TEncryption>(ReadPasswordFile(passwordFile), keyMode, BufSize);
    const bool existed = Platform::FileExists(dest);
    // An existing destination is replaced only by a complete copy: the copy goes to a new file
    // beside it, which takes its place at the end.
    QString target = dest;
    // Without --overwrite, or when source and destination are the same file, the thread writes to
    // dest itself.
    if (existed && options.Contains(coOverwrite) && !Platform::SameFile(source, dest)) {
        const TResult<QString> temp = CreateTempBeside(dest);
        if (!temp) {
            // A failed temporary file is reported in the same layout as a failed copy: code, tab,
            // text naming dest.
            Io.Err << SafeFormat(QStringLiteral("0x%.4x\t"), {ceCreateDest | etCopy})
                   << CopyErrorText(ceCreateDest | etCopy, dest, SysErrorText(temp.Code())) << '\n';
            return ExitFailure;
        }
        target = *temp;
    }

    TWinCopyThread thread(source, target, crypt.get(), options, true, TCopyThread::DefaultBufferSize);
    if (progress) SetProgressPrinter(thread, Io);
    // RunHere runs the copy in the calling thread, so the results below are final once it returns.
    thread.RunHere();

    int code = thread.ErrorCode();
    QString sysText = thread.SysErrorMsg();
    // A warning code still counts as complete data, so the temporary file may replace dest.
    const bool dataComplete = code == 0 || IsCopyWarning(code);
    // target differs from dest only when a temporary file was made; otherwise a failed copy
    // removes dest only if this run created it and the failure was not in creating it.
    if (target != dest) {
        if (dataComplete) {
            if (const TStatus s = Platform::RenameFile(target, dest); !s) {
                code = 0x123 | thread.ErrorType(); // could not rename the temporary file
                sysText = SysErrorText(s.Code());
                (void)Platform::DeleteFile(target); // the failed rename is what is reported
            }
        } else {
            (void)Platform::DeleteFile(target); // the copy's error is what is reported
        }
    } else if (!dataComplete && !existed && (code & 0xFFF) != ceCreateDest) {
        // What this copy created and could not finish; the copy's error is what is reported.
        (void)Platform::DeleteFile(dest);
    }
    if (code != 0) {
        // The low 12 bits name the step; only a missing source, a failed open of the source or a
        // failed read name SRC in the message, all other steps name DST.
        const int step = code & 0xFFF;
        const bool aboutSource = step == ceNotFound || step == ceOpenSource || step == ceRead;
        Io.Err << SafeFormat(QStringLiteral("0x%.4x\t"), {code})
               << CopyErrorText(code, aboutSource ? source : dest, sysText) << '\n';
        return ExitFailure;
    }
    // Ratio is in tenths of a percent: e.g. 456 prints "ratio 45.6%".
    Io.Out << SafeFormat(QStringLiteral("ratio %d.%d%%"), {thread.Ratio() / 10, thread.Ratio() % 10}) << '\n';
    return ExitOk;
}

int RunVerify(const TToolArgs& Args, TToolStreams& Io)
{
    const QStringList& names = Args.Positional();
    const QString source = Args.Value("source"), passwordFile = Args.Value("password-file");
    const bool progress = Args.IsSet("progress");
    int formats = 0;
    TVerifyFormat format = TVerifyFormat::GZip;
    // Each format switch given is counted, and format ends as the last one given; the check below
    // lets exactly one through.
    for (const auto& [name, f] :
         {std::pair{"gzip", TVerifyFormat::GZip}, std::pair{"zip", TVerifyFormat::Zip},
          std::pair{"encrypted", TVerifyFormat::Encrypted}})
        if (Args.IsSet(name)) {
            ++formats;
            format = f;
        }
    if (names.size() != 1) throw EUsageError(QStringLiteral("\"verify\" takes one file"));
    if (formats != 1) throw EUsageError(QStringLiteral("one of --gzip, --zip and --encrypted is needed"));
    if (format == TVerifyFormat::Encrypted && passwordFile.isEmpty())
        throw EUsageError(QStringLiteral("--encrypted needs --password-file"));
    InitTranslation(SuiteConfigPath(), QStringLiteral("Orvanta.cfg"), {QStringLiteral("units")}, {});
    // The key mode comes from the file; 0 leaves the choice to it.
    std::unique_ptr<TEncryption> crypt;
    // Any password file builds a TEncryption, even for --gzip or --zip; key mode 0 leaves the mode
    // to the file.
    if (!passwordFile.isEmpty())
        crypt = std::make_unique<TEncryption>(ReadPasswordFile(passwordFile), 0, BufSize);
    // source may be empty, in which case the file is checked against what it stores itself.
    TVerifyThread thread(names[0], format, source, crypt.get(), true);
    thread.SetVerifyDelay(0); // a file to check now: no waiting for a writer to let go of it
    if (progress) SetProgressPrinter(thread, Io);
    thread.RunHere();
    if (const int code = thread.ErrorCode()) {
        // Unlike copy, a missing file is reported against FILE; only opening and reading name SRC.
        const bool aboutSource = (code & 0xFFF) == ceOpenSource || (code & 0xFFF) == ceRead;
        Io.Err << SafeFormat(QStringLiteral("0x%.4x\t"), {code})
               << CopyErrorText(code, aboutSource ? source : names[0], thread.SysErrorMsg()) << '\n';
        return ExitFailure;
    }
    Io.Out << "ok\n";
    return ExitOk;
}

} // namespace

// Options with a null argument name are plain switches; the false flag and RunCopy complete the
// entry in the same way as the other commands.
const TToolCommand CopyCommand{
    "copy",
    "copy SRC DST [--gzip | --zip [--store]] [--encrypt --password-file F [--key-mode 1|2|3]] [--verify] "
    "[--overwrite] [--no-attributes] [--no-time] [--alt-streams] [--acl] [--progress]",
    "Copies one file through the copy engine and prints the ratio.",
    {{"gzip", nullptr, "write a gzip file"},
     {"zip", nullptr, "write a one-file zip archive"},
     {"store", nullptr, "with --zip: store the data without compressing it"},
     {"encrypt", nullptr, "encrypt (an AES zip, an encrypted gzip file or container)"},
     {"password-file", "F", "the file whose first line is the password"},
     {"key-mode", "1|2|3", "AES-128, AES-192 or AES-256 (the default)"},
     {"verify", nullptr, "read the copy back and compare"},
     {"overwrite", nullptr, "replace DST when it exists"},
     {"no-attributes", nullptr, "leave the attributes behind"},
     {"no-time", nullptr, "leave the time stamps behind"},
     {"alt-streams", nullptr, "copy the extended attributes"},
     {"acl", nullptr, "copy the owner, group and access control list"},
     {"progress", nullptr, "print the progress on the error output"}},
    {{"SRC", "the file to copy"}, {"DST", "the copy"}},
    false,
    RunCopy,
};

const TToolCommand VerifyCommand{
    "verify",
    "verify FILE --gzip|--zip|--encrypted [--source SRC] [--password-file F]",
    "Checks a file the copy wrote, against SRC's CRC-32 and size when given, else against the CRC and sizes "
    "it "
    "stores.",
    {{"gzip", nullptr, "FILE is a gzip file"},
     {"zip", nullptr, "FILE is a one-file zip archive"},
     {"encrypted", nullptr, "FILE is an encrypted container"},
     {"source", "SRC", "the file FILE was copied from"},
     {"password-file", "F", "the file whose first line is the password"},
     {"progress", nullptr, "print the progress on the error output"}},
    {{"FILE", "the file to check"}},
    false,
    RunVerify,
};
