// ovtool encrypt / decrypt: the encrypted container of the copy engine from the command line.

#include "ToolCommand.h"

#include "base/SafeFormat.h"
#include "copy/AesContainer.h"
#include "copy/SysFileDevice.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/SysErrors.h"

#include <QFile>
#include <QtEndian>

namespace {

// Both TEncryption and the container's TContainerIo get this size in RunEncrypt.
constexpr quint32 BufSize = 262144;

struct TCryptArgs
{
    QString Source, Dest;
    QByteArray Password;
    // ParseArgs always overwrites this default with KeyModeOption's result.
    int KeyMode = 3;
};

// The key mode is checked first, then the presence of the password file, then the names; the
// password file is read last, so every usage error comes before any file is touched.
TCryptArgs ParseArgs(const TToolArgs& Args)
{
    TCryptArgs a;
    a.KeyMode = KeyModeOption(Args, 3);
    if (!Args.IsSet("password-file")) throw EUsageError(QStringLiteral("--password-file is missing"));
    if (Args.Positional().size() != 2) throw EUsageError(QStringLiteral("SRC and DST are needed"));
    a.Source = Args.Positional()[0];
    a.Dest = Args.Positional()[1];
    a.Password = ReadPasswordFile(Args.Value("password-file"));
    return a;
}

void OpenSource(TSysFileDevice& Source, const QString& Name)
{
    // A non-zero result of OpenRead is a system error code, turned into its message.
    if (const int e = Source.OpenRead(Name))
        throw Exception(
            SafeFormat(QStringLiteral("cannot open \"%s\": %s"), {Name, Platform::SysErrorMessage(e)}));
}

void OpenDest(Platform::TAtomicFile& Dest)
{
    // A failed Open or Commit leaves as an Exception carrying the status text.
    if (const TStatus s = Dest.Open(); !s) throw Exception(s.Text());
}

void Commit(Platform::TAtomicFile& Dest)
{
    if (const TStatus s = Dest.Commit(); !s) throw Exception(s.Text());
}

QString StepText(int Result)
{
    // Any result not listed reads as "encryption failed"; 261 and 263 share one text.
    switch (Result) {
    case 128:
        return QStringLiteral("cancelled");
    case 260:
        return QStringLiteral("the source could not be read or changed its size");
    case 261:
    case 263:
        return QStringLiteral("the destination could not be written");
    default:
        return QStringLiteral("encryption failed");
    }
}

} // namespace

int KeyModeOption(const TToolArgs& Args, int Default)
{
    // Without --key-mode the caller's Default comes back unchecked; a given value must be 1, 2 or
    // 3.
    if (!Args.IsSet("key-mode")) return Default;
    bool ok = false;
    const int mode = Args.Value("key-mode").toInt(&ok);
    if (!ok || mode < 1 || mode > 3)
        throw EUsageError(QStringLiteral("--key-mode is 1 (AES-128), 2 (AES-192) or 3 (AES-256)"));
    return mode;
}

QByteArray ReadPasswordFile(const QString& Name)
{
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(
            SafeFormat(QStringLiteral("cannot read the password file \"%s\": %s"), {Name, f.errorString()}));
    // Only the first line is the password, and a carriage return in front of its break is dropped:
    // "abc\r\nxyz" gives "abc". A file without a line break is taken whole.
    QByteArray pw = f.readAll();
    const qsizetype end = pw.indexOf('\n');
    if (end >= 0) pw.truncate(end > 0 && pw[end - 1] == '\r' ? end - 1 : end);
    return pw;
}

namespace {

int RunEncrypt(const TToolArgs& Args, TToolStreams&)
{
    const TCryptArgs a = ParseArgs(Args);
    TSysFileDevice source;
    OpenSource(source, a.Source);
    // When the times cannot be read the container gets time 0; unreadable attributes give 0 as
    // well.
    std::int64_t seconds = 0, nanoseconds = 0;
    if (const TResult<Platform::TFileTimestamps> times = Platform::GetFileTimes(a.Source))
        Platform::FileTimeToUnix(times->LastWriteTime, seconds, nanoseconds);
    const std::uint32_t attributes = Platform::GetFileAttributes(a.Source).ValueOr(0);

    // DST becomes final only through Commit, which is reached only when the container was written
    // without error.
    Platform::TAtomicFile dest(a.Dest);
    OpenDest(dest);
    TEncryption crypt(a.Password, a.KeyMode, BufSize);
    TContainerIo io;
    io.BufSize = BufSize;
    qint64 total = 0;
    const int result =
        WriteEncryptedContainer(crypt, source, source.size(), dest, seconds, attributes, io, total);
    // A write error is checked first, because its system message says more than the step text.
    if (result != 0 && dest.WriteError() != 0)
        throw Exception(SafeFormat(QStringLiteral("cannot write \"%s\": %s"),
                                   {a.Dest, Platform::SysErrorMessage(dest.WriteError())}));
    if (result != 0) {
        // Results 261 and 263 concern the destination and name DST; all others name SRC.
        const bool destination = result == 261 || result == 263;
        throw Exception(
            SafeFormat(QStringLiteral("\"%s\": %s (%d) %s"),
                       {destination ? a.Dest : a.Source, StepText(result), result, io.SysErrorMsg}));
    }
    Commit(dest);
    return ExitOk;
}

int RunDecrypt(const TToolArgs& Args, TToolStreams&)
{
    const TCryptArgs a = ParseArgs(Args);
    TSysFileDevice source;
    OpenSource(source, a.Source);
    // ContainerKeyMode sets headerSize for whatever header it recognises, and the seek puts
    // reading just after it; a key mode of 0 leaves the choice to --key-mode, which defaults to 3.
    const QByteArray first = source.read(ContainerHeaderSize);
    int headerSize = 0;
    const int keyMode = ContainerKeyMode(first, headerSize);
    source.seek(headerSize);

    TEncryption crypt(a.Password, keyMode != 0 ? keyMode : a.KeyMode, BufSize);
    Platform::TAtomicFile dest(a.Dest);
    OpenDest(dest);
    // Only the bytes after the header are decrypted.
    const TOpResult r = crypt.DecryptStreamEx(source, &dest, source.size() - headerSize, false);
    if (r != orOk) {
        dest.Discard(); // nothing of a failed decryption is kept
        // The messages are tried in order: a write error, then a read error, and only when neither
        // was seen, a wrong password or damaged data.
        if (dest.WriteError() != 0)
            throw Exception(SafeFormat(QStringLiteral("cannot write \"%s\": %s"),
                                       {a.Dest, Platform::SysErrorMessage(dest.WriteError())}));
        if (source.SysError() != 0)
            throw Exception(SafeFormat(QStringLiteral("cannot read \"%s\": %s"),
                                       {a.Source, Platform::SysErrorMessage(source.SysError())}));
        throw Exception(SafeFormat(QStringLiteral("\"%s\": wrong password or damaged data"), {a.Source}));
    }
    Commit(dest);
    // Only a full-size header carries the time: a little-endian 32-bit second count at offset 4,
    // set as the last-write time once the content is committed.
    if (headerSize == ContainerHeaderSize) {
        // The container carries the source's last-write time.
        const quint32 seconds = qFromLittleEndian<quint32>(first.constData() + 4);
        Platform::TFileTimestamps times;
        times.LastWriteTime = Platform::FileTimeFromUnix(seconds, 0);
        (void)Platform::SetFileTimes(a.Dest, times); // the content is whole without its time
    }
    return ExitOk;
}

// Shared by encrypt and decrypt, which take the same options.
const QList<TToolOption> CryptOptions{
    {"password-file", "F", "the file whose first line is the password"},
    {"key-mode", "1|2|3",
     "AES-128, AES-192 or AES-256 (the default); for decrypt only a bare encrypted stream needs it"},
};

} // namespace

const TToolCommand EncryptCommand{
    "encrypt",
    "encrypt --password-file F [--key-mode 1|2|3] SRC DST   (AES-256 unless given)",
    "Writes SRC into DST as the copy engine's encrypted container.",
    CryptOptions,
    {{"SRC", "the file to encrypt"}, {"DST", "the container to write"}},
    false,
    RunEncrypt,
};

const TToolCommand DecryptCommand{
    "decrypt",
    "decrypt --password-file F [--key-mode 1|2|3] SRC DST",
    "Decrypts a container (or a bare encrypted stream); nothing is written on a wrong password or damaged "
    "data.",
    CryptOptions,
    {{"SRC", "the container"}, {"DST", "the file to write"}},
    false,
    RunDecrypt,
};
