// The encryption against published vectors and against an independent codec on Python's
// `cryptography`, in both directions; failures, the pause gate, cancelling and progress.

#include "copy/AesLib.h"
#include "copy/ManualResetEvent.h"

#include "base/Errors.h"

#include "ArchiveAssembly.h"
#include "fixtures/PeerTools.h"
#include "fixtures/TestFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

const QByteArray Password = "Pässwort-1"_qba;

// Holds a non-ASCII letter, so its UTF-8 bytes differ from its single-byte Windows-1252 form; the
// Windows test below pairs the two.
QByteArray RandomBytes(qsizetype Size, quint32 Seed)
{
    // Each byte is the low 8 bits of one draw from a generator seeded with Seed, so a given size
    // and seed give the same bytes on every run and a failure can be reproduced.
    QByteArray data(Size, '\0');
    QRandomGenerator gen(Seed);
    for (char& c : data)
        c = char(gen.generate() & 0xFF);
    return data;
}

// Wraps Plain in a read-only buffer and returns the whole stream written, with header, data and
// trailer. A failing result is recorded as a non-fatal expectation, and whatever was written is
// still returned.
QByteArray Encrypt(TCrypt& Crypt, const QByteArray& Plain)
{
    QBuffer in;
    in.setData(Plain);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(Crypt.EncryptStreamEx(in, out, false), orOk);
    return out.data();
}

// With Plain null, no output device is passed, so only the checks run. The length given is the
// full stream size. Plain is replaced by whatever was written even when the result is an error,
// which lets tests check that nothing came out.
TOpResult Decrypt(TCrypt& Crypt, const QByteArray& Stream, QByteArray* Plain)
{
    QBuffer in;
    in.setData(Stream);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const TOpResult r = Crypt.DecryptStreamEx(in, Plain ? &out : nullptr, Stream.size(), false);
    if (Plain) *Plain = out.data();
    return r;
}

// The independent implementation of the stream in Python's cryptography.
int RunReference(const QStringList& Args)
{
    // Anything on the script's error output counts as a test failure even when the exit code is 0;
    // the caller checks the exit code itself.
    const TToolResult r = RunPython(ReferenceScript(), Args);
    if (!r.Err.isEmpty()) ADD_FAILURE() << r.Err.toStdString();
    return r.ExitCode;
}

TEST(AesLib, Pbkdf2MatchesRfc6070AndHashlib)
{
    // 100 bytes valued 1 to 100, longer than one 64-byte SHA-1 block, so HMAC must hash the
    // password before using it.
    const auto LongPassword = [] {
        QByteArray pw(100, '\0');
        for (int i = 0; i < pw.size(); ++i)
            pw[i] = char(i + 1);
        return pw;
    };
    struct TVector
    {
        QByteArray Password, Salt;
        int Iterations;
        // The expected output in hex; its byte length is the length requested, so 40 hex digits
        // ask for one 20-byte SHA-1 block and the longer strings span several blocks.
        const char* Hex;
    };
    const TVector vectors[] = {
        {"password"_qba, "salt"_qba, 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password"_qba, "salt"_qba, 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password"_qba, "salt"_qba, 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword"_qba, "saltSALTsaltSALTsaltSALTsaltSALTsalt"_qba, 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
        // From Python's hashlib: a password of exactly one SHA-1 block, one longer (hashed first) with
        // more output blocks than are derived side by side, an empty one.
        {QByteArray(64, 'P'), "salt-16-bytes-xy"_qba, 1000,
         "b0300fe7dc89e691584c21badd34a51cb55c629eb2de24e3550fc80dbed3b02601"
         "57feecc5dd864aad1110035d5d2e76694cfac6e85d8c47becc9e5c7896d76a7ada"},
        {LongPassword(), "0123456789abcdef"_qba, 1000,
         "61d40cc1ea6a357e4b02abfed4888b7539fef9192212325d1a43f37e6416cf82e0"
         "b0ef48133a36d4190aaecd636824be54be64ade1109fe57ada762a7e2e53a998c5"
         "f83a4d7f8637a765f0a31eb528693ed6ed9377d49b5d5dd5e7ab0eb413dba23c58"
         "9a"},
        {QByteArray(), "salt"_qba, 3, "0cebfb1825d38ce91db4a69a0b9e776b2a2323eb"},
    };
    for (const TVector& v : vectors) {
        const QByteArray expected = QByteArray::fromHex(v.Hex);
        // On failure the password is printed raw, so non-printable passwords show as bytes.
        EXPECT_EQ(Pbkdf2HmacSha1(v.Password, v.Salt, v.Iterations, int(expected.size())).toHex(),
                  expected.toHex())
            << v.Password.toStdString() << " c=" << v.Iterations;
    }
}

// Every key mode over lengths around the block size, with a work buffer that is not a multiple of
// it: what we write is byte for byte what the reference writes with our salt, and what the
// reference writes with its own salt decrypts here.
TEST(AesLib, StreamsMatchAnIndependentImplementationBothWays)
{
    TTestDir dir;
    // The reference reads the password as raw bytes from this file, with no command-line encoding
    // in between.
    const QString pwFile = dir.Write(QStringLiteral("pw"), Password);
    for (int mode = 1; mode <= 3; ++mode) {
        // 0 is the empty stream; 15, 16 and 17 sit around the 16-byte AES block; 100003 spans many
        // work buffers of 1000 bytes and ends in a partial one.
        for (const qsizetype size : {0, 1, 15, 16, 17, 100003}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << size << " bytes");
            // The seed differs for each mode and size, so no two runs encrypt the same plain
            // bytes.
            const QByteArray plain = RandomBytes(size, quint32(mode * 1000 + size));
            // The third argument is the work buffer size; 1000 is not a multiple of 16, so buffer
            // ends fall inside AES blocks.
            TEncryption crypt(Password, mode, 1000);

            const QByteArray ours = Encrypt(crypt, plain);
            // The stream adds only a header and a trailer to the data, with no padding, so 17
            // plain bytes give 17 data bytes.
            EXPECT_EQ(ours.size(), size + crypt.GetHeaderSize() + crypt.GetTrailerSize());
            const QString oursFile = dir.Write(QStringLiteral("ours"), ours);
            // In "same" mode the reference takes the salt from our stream, re-encrypts, and exits
            // 0 only if every byte matches.
            EXPECT_EQ(RunReference({QStringLiteral("same"), QString::number(mode), pwFile, oursFile}), 0);

            const QString plainFile = dir.Write(QStringLiteral("plain"), plain);
            const QString theirsFile = dir.Path(QStringLiteral("theirs"));
            // Seeded by size alone, so each size uses one salt in all three modes; its length
            // follows the mode.
            const QByteArray salt = RandomBytes(AesSaltLength(mode), quint32(size));
            // Fatal, because without the reference's file there is nothing to decrypt.
            ASSERT_EQ(RunReference({QStringLiteral("encrypt"), QString::number(mode), pwFile,
                                    QString::fromLatin1(salt.toHex()), plainFile, theirsFile}),
                      0);
            QByteArray back;
            EXPECT_EQ(Decrypt(crypt, ReadAll(theirsFile), &back), orOk);
            EXPECT_EQ(back, plain);
        }
    }
}

// 7-Zip's own WinZip AES reader takes our stream, wrapped as the stored AE-1 entry of a zip.
TEST(AesLib, SevenZipDecryptsOurStream)
{
    TTestDir dir;
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        // 70001 is not a multiple of the 4096-byte work buffer, so the last buffer is partial.
        const QByteArray plain = RandomBytes(70001, quint32(mode));
        TEncryption crypt(Password, mode, 4096);
        const QString zip = dir.Path(QStringLiteral("wrapped%1.zip").arg(mode));
        ASSERT_EQ(RunReference({QStringLiteral("zip"), QString::number(mode),
                                dir.Write(QStringLiteral("stream"), Encrypt(crypt, plain)),
                                dir.Write(QStringLiteral("plain"), plain), zip}),
                  0);
        // The password goes on the command line as UTF-8, the same bytes this object encrypts
        // with.
        const QString pw = QStringLiteral("-p") + QString::fromUtf8(Password);
        // "t" tests the archive: both a zero exit code and the success text are required.
        const TToolResult test = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), pw, zip});
        EXPECT_EQ(test.ExitCode, 0) << test.Text().toStdString();
        EXPECT_TRUE(test.Text().contains(QLatin1String("Everything is Ok"))) << test.Text().toStdString();
        // "x -so" extracts to standard output, compared byte for byte with the source.
        EXPECT_EQ(RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-so"), pw, zip}).Out,
                  plain);
        // A wrong password must be refused with that message, which shows the tool really checks
        // our verifier and code.
        const TToolResult wrong =
            RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-pWRONG"), zip});
        EXPECT_NE(wrong.ExitCode, 0);
        EXPECT_TRUE(wrong.Text().contains(QLatin1String("Wrong password"))) << wrong.Text().toStdString();
    }
}

// The key stream position carries over between blocks of any length.
TEST(AesLib, BlocksOfAnyLengthFollowEachOther)
{
    TTestDir dir;
    const QString pwFile = dir.Write(QStringLiteral("pw"), Password);
    const QByteArray plain = RandomBytes(5000, 7);
    TEncryption crypt(Password, 2, 4096);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The header has to come first; EncryptBlock before it throws, as the last test shows.
    ASSERT_TRUE(crypt.WriteHeader(out));
    QByteArray work = plain;
    qsizetype pos = 0;
    // Pieces of 1, 15, 17, 0, 31, 16, 4096 and 3 bytes add up to 4179 and split AES blocks at odd
    // points, including an empty call.
    for (const qsizetype piece : {1, 15, 17, 0, 31, 16, 4096, 3}) {
        crypt.EncryptBlock(work.data() + pos, piece);
        pos += piece;
    }
    // Encrypts the remaining 5000 - 4179 = 821 bytes in place.
    crypt.EncryptBlock(work.data() + pos, work.size() - pos);
    // The blocks were encrypted in place in work, so it is written once, between header and
    // trailer.
    out.write(work);
    ASSERT_TRUE(crypt.WriteTrailer(out));

    const QString decrypted = dir.Path(QStringLiteral("plain"));
    ASSERT_EQ(RunReference({QStringLiteral("decrypt"), QStringLiteral("2"), pwFile,
                            dir.Write(QStringLiteral("stream"), out.data()), decrypted}),
              0);
    EXPECT_EQ(ReadAll(decrypted), plain);
}

TEST(AesLib, EmptyStreamIsHeaderAndCodeOnly)
{
    TEncryption crypt(Password, 3, 4096);
    const QByteArray stream = Encrypt(crypt, {});
    // An empty plain text gives 28 bytes in mode 3: header and trailer alone.
    EXPECT_EQ(stream.size(), 12 + 16);
    // Starts non-empty to prove Decrypt replaces it with the empty output.
    QByteArray back = "untouched"_qba;
    EXPECT_EQ(Decrypt(crypt, stream, &back), orOk);
    EXPECT_TRUE(back.isEmpty());
}

TEST(AesLib, KeyModeFollowsThePasswordLengthUnlessGiven)
{
    struct TCase
    {
        int PasswordLength, Mode, Expected;
    };
    // Modes 1 to 3 are used as given; any other value picks by password length: 0 to 31 bytes give
    // 1, 32 to 47 give 2, and 48 or more give 3, as in {48, 7, 3} and {200, -1, 3}.
    const TCase cases[] = {{0, 0, 1},  {31, 0, 1},   {32, 0, 2}, {47, 0, 2},
                           {48, 7, 3}, {200, -1, 3}, {60, 1, 1}, {5, 3, 3}};
    for (const TCase& c : cases) {
        TEncryption crypt(QByteArray(c.PasswordLength, 'p'), c.Mode, 4096);
        EXPECT_EQ(crypt.KeyMode(), c.Expected) << c.PasswordLength << " bytes, mode " << c.Mode;
        // For each chosen mode the header is its salt plus 2 bytes.
        EXPECT_EQ(crypt.GetHeaderSize(), AesSaltLength(c.Expected) + 2);
    }
    TEncryption crypt(Password, 2, 4096);
    EXPECT_TRUE(crypt.FixedKey());
    // Mode 0 switches back to choosing by length; Password is 11 UTF-8 bytes, below 32, so mode 1
    // follows.
    crypt.SetKeyMode(0);
    EXPECT_FALSE(crypt.FixedKey());
    EXPECT_EQ(crypt.KeyMode(), 1);
}

TEST(AesLib, PasswordIsCutTo128Bytes)
{
    const QByteArray longPassword = RandomBytes(200, 3);
    // The writer gets 200 bytes, but only the first 128 count, so the 128-byte copy below derives
    // the same key.
    TEncryption writer(longPassword, 1, 4096);
    const QByteArray stream = Encrypt(writer, "secret"_qba);
    QByteArray back;
    TEncryption cut(longPassword.left(128), 1, 4096);
    EXPECT_EQ(Decrypt(cut, stream, &back), orOk);
    EXPECT_EQ(back, "secret"_qba);
    // 127 bytes fail, so byte 128 is still part of the key.
    TEncryption shorter(longPassword.left(127), 1, 4096);
    EXPECT_EQ(Decrypt(shorter, stream, nullptr), orError);
}

// A wrong password stops at the verifier before any output; damage anywhere else is found by the
// authentication code once all data went through.
TEST(AesLib, WrongPasswordAndDamagedStreamsFail)
{
    const QByteArray plain = RandomBytes(10000, 11);
    TEncryption crypt(Password, 1, 4096);
    const QByteArray stream = Encrypt(crypt, plain);

    // Starts non-empty to show that a wrong password leaves the output empty.
    QByteArray back = "x"_qba;
    // Differs from Password in one letter, a plain "a" for the "ä".
    TEncryption wrong("Passwort-1"_qba, 1, 4096);
    EXPECT_EQ(Decrypt(wrong, stream, &back), orError);
    EXPECT_TRUE(back.isEmpty());
    // A different mode reads the stream with another salt length and key, which must fail.
    TEncryption otherMode(Password, 3, 4096);
    EXPECT_EQ(Decrypt(otherMode, stream, nullptr), orError);

    struct TDamage
    {
        const char* Name;
        qsizetype Offset; // byte flipped; -1: none
        qsizetype Keep;   // bytes of the stream handed over
    };
    // Offsets 10 and 5010 are data bytes in this mode-1 stream; the flip at the end hits the code.
    // The cut cases drop the last code byte, 3000 bytes of data, or all but 19 bytes.
    const TDamage damages[] = {
        {"data", 10 + 5000, stream.size()},           {"first data byte", 10, stream.size()},
        {"code", stream.size() - 1, stream.size()},   {"truncated code", -1, stream.size() - 1},
        {"truncated data", -1, stream.size() - 3000}, {"shorter than the layout", -1, 19},
    };
    for (const TDamage& d : damages) {
        QByteArray damaged = stream.left(d.Keep);
        // Flipping only the lowest bit is the smallest change the check must still catch.
        if (d.Offset >= 0) damaged[d.Offset] = char(damaged[d.Offset] ^ 0x01);
        EXPECT_EQ(Decrypt(crypt, damaged, &back), orError) << d.Name;
        // Only flipped streams are complete, and all their plain bytes are written before the code
        // fails, so a caller must discard output on error.
        if (d.Offset >= 0) {
            EXPECT_EQ(back.size(), plain.size()) << d.Name; // all data went through
        }
    }
    // A length beyond the end of the source.
    QBuffer src;
    src.setData(stream);
    src.open(QIODevice::ReadOnly);
    // The length claims 100 bytes more than the source holds.
    EXPECT_EQ(crypt.DecryptStreamEx(src, nullptr, stream.size() + 100, false), orError);
    // The object stays usable after failures.
    EXPECT_EQ(Decrypt(crypt, stream, &back), orOk);
    EXPECT_EQ(back, plain);
}

// The Windows suite encrypts with the Windows-1252 bytes of the password: its streams decrypt with
// the password given as UTF-8, which we always write with. A password Windows-1252 cannot hold has
// only its UTF-8 bytes.
TEST(AesLib, WindowsSuiteStreamsDecryptWithTheUtf8Password)
{
    const QByteArray plain = RandomBytes(5000, 12);
    for (const auto& [utf8, ansi] :
         {std::pair{Password, "P\xE4sswort-1"_qba}, std::pair{"\xE2\x82\xAC 5"_qba, "\x80 5"_qba}}) {
        // Encrypts with the single-byte form.
        TEncryption windows(ansi, 3, 4096);
        const QByteArray fromWindows = Encrypt(windows, plain);
        TEncryption ours(utf8, 3, 4096);
        QByteArray back;
        // The object holding the UTF-8 bytes still decrypts the stream keyed with the single-byte
        // form.
        EXPECT_EQ(Decrypt(ours, fromWindows, &back), orOk) << utf8.toStdString();
        EXPECT_EQ(back, plain);
        // Written after that, still with the UTF-8 bytes; and both kinds keep decrypting, in turns.
        const QByteArray fromUs = Encrypt(ours, plain);
        // The reverse fails: the object holding the single-byte form cannot read what ours wrote,
        // so ours wrote with the UTF-8 bytes.
        EXPECT_EQ(Decrypt(windows, fromUs, nullptr), orError);
        EXPECT_EQ(Decrypt(ours, fromUs, nullptr), orOk);
        EXPECT_EQ(Decrypt(ours, fromWindows, nullptr), orOk);
    }
    // These characters have no Windows-1252 form.
    const QByteArray japanese = "\xE6\x97\xA5\xE6\x9C\xAC"_qba;
    TEncryption ours(japanese, 1, 4096);
    TEncryption other("??"_qba, 1, 4096);
    // A stream keyed with question marks, as a lossy conversion would give, must not decrypt with
    // these bytes.
    EXPECT_EQ(Decrypt(ours, Encrypt(other, plain), nullptr), orError);
}

TEST(AesLib, ProgressReportsEveryBlockOnTheCallingThread)
{
    struct TReport
    {
        TFileAction Action;
        qint64 Count;
        bool SpeedLimit;
        // Defaulted equality lets the whole list of reports be compared at once.
        bool operator==(const TReport&) const = default;
    };
    TEncryption crypt(Password, 1, 4096);
    QList<TReport> reports;
    crypt.SetOnProgress([&](TFileAction Action, qint64 Count, bool SpeedLimit) {
        // The test runs on the application's thread, so each report must come synchronously on the
        // thread that called.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        reports.append({Action, Count, SpeedLimit});
    });
    QBuffer in;
    in.setData(RandomBytes(10000, 5));
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The last argument comes back as the SpeedLimit flag of every report: true here, false
    // through Decrypt.
    ASSERT_EQ(crypt.EncryptStreamEx(in, out, true), orOk);
    ASSERT_EQ(Decrypt(crypt, out.data(), nullptr), orOk);
    // One report for each 4096-byte work buffer, with the running total: 4096, 8192, then 10000
    // for the short last buffer.
    const QList<TReport> expected = {{acEncrypt, 4096, true},  {acEncrypt, 8192, true},
                                     {acEncrypt, 10000, true}, {acDecrypt, 4096, false},
                                     {acDecrypt, 8192, false}, {acDecrypt, 10000, false}};
    EXPECT_TRUE(reports == expected);
}

TEST(AesLib, UserBreakStopsWithoutTrailer)
{
    const QByteArray plain = RandomBytes(20000, 13);
    TEncryption crypt(Password, 1, 4096);
    int asked = 0;
    // Answers "cancel" on its third call.
    const TStatusEvent cancelThird = [&] { return ++asked == 3; };

    QBuffer in;
    in.setData(plain);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(crypt.EncryptStreamEx(in, out, false, cancelThird), orUserBreak);
    // The header and three full blocks were written before the third check stopped the run, so the
    // check comes after each block and no trailer follows.
    EXPECT_EQ(out.data().size(), crypt.GetHeaderSize() + 3 * 4096);

    // The same object encrypts a complete stream after the break.
    const QByteArray stream = Encrypt(crypt, plain);
    asked = 0;
    QBuffer src;
    src.setData(stream);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    EXPECT_EQ(crypt.DecryptStreamEx(src, &dst, stream.size(), false, cancelThird), orUserBreak);
    // Decryption stops after its third block too, having written exactly those plain bytes.
    EXPECT_EQ(dst.data(), plain.left(3 * 4096));
}

// A closed gate holds the loop before its next block; opening it lets the stream finish intact.
TEST(AesLib, PauseGateHoldsBetweenBlocks)
{
    for (const bool decrypting : {false, true}) {
        SCOPED_TRACE(decrypting ? "decrypt" : "encrypt");
        const QByteArray plain = RandomBytes(64 * 1024, 17);
        TEncryption crypt(Password, 3, 4096);
        const QByteArray stream = Encrypt(crypt, plain);
        // The gate starts open, since the first blocks pass it before the callback closes it.
        TManualResetEvent gate;
        crypt.SetEvent(&gate);
        // Atomic because the worker writes it and the main thread reads it.
        std::atomic<qint64> lastCount{0};
        QSemaphore paused;
        // Runs on the worker; after the second block it closes the gate and wakes the main thread.
        crypt.SetOnProgress([&](TFileAction, qint64 Count, bool) {
            lastCount = Count;
            if (Count == 2 * 4096) {
                gate.Reset();
                paused.release();
            }
        });
        QBuffer in;
        in.setData(decrypting ? stream : plain);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        std::atomic<TOpResult> result{orError};
        QThread* worker = QThread::create([&] {
            result = decrypting ? crypt.DecryptStreamEx(in, &out, stream.size(), true)
                                : crypt.EncryptStreamEx(in, out, true);
            AesThreadCleanup(); // the crypto library's state for this thread goes before the wait ends
        });
        worker->start();
        ASSERT_TRUE(paused.tryAcquire(1, 60000));
        // The worker is still running after 100 ms, held at the gate.
        EXPECT_FALSE(worker->wait(100)); // 14 more blocks would take far less than this
        // No block was reported after the gate closed.
        EXPECT_EQ(lastCount, 2 * 4096);
        gate.Set();
        ASSERT_TRUE(worker->wait(60000));
        delete worker;
        EXPECT_EQ(result, orOk);
        EXPECT_EQ(lastCount, plain.size());
        QByteArray back;
        // Detached before the check below, because the callback would close the gate again at 8192
        // bytes with nobody to open it, and gate ends with this iteration.
        crypt.SetEvent(nullptr);
        crypt.SetOnProgress({});
        if (decrypting) {
            EXPECT_EQ(out.data(), plain);
        } else {
            EXPECT_EQ(Decrypt(crypt, out.data(), &back), orOk);
            EXPECT_EQ(back, plain);
        }
    }
}

// A device that moves Limit bytes and then fails, the way a file on a vanished disk does.
class TFailingDevice : public QIODevice
{
public:
    explicit TFailingDevice(qint64 Limit) : FLeft(Limit)
    {
        // Unbuffered, so every read and write reaches readData or writeData and Limit counts the
        // bytes actually moved.
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override { return Move(MaxSize, Data); }
    qint64 writeData(const char*, qint64 MaxSize) override { return Move(MaxSize, nullptr); }

private:
    // Hands out the rest of the budget and then fails. For example, with Limit 5000, reads of 4096
    // return 4096, then 904, then -1. Reads fill the caller's buffer with 'r'.
    qint64 Move(qint64 Size, char* Fill)
    {
        if (FLeft <= 0) return -1;
        const qint64 n = std::min(Size, FLeft);
        if (Fill) std::memset(Fill, 'r', size_t(n));
        FLeft -= n;
        return n;
    }
    qint64 FLeft;
};

// A read or write that fails part way is an error, never a short stream taken for complete.
TEST(AesLib, DeviceFailuresEndWithAnError)
{
    TEncryption crypt(Password, 1, 4096);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // With 0 the first read fails; with 5000 one full block and a short read succeed before the
    // failure.
    for (const qint64 limit : {0, 5000}) {
        TFailingDevice source(limit);
        EXPECT_EQ(crypt.EncryptStreamEx(source, sink, false), orError) << "read fails after " << limit;
    }
    QBuffer plain;
    plain.setData(RandomBytes(10000, 19));
    plain.open(QIODevice::ReadOnly);
    // 0 fails the header write, 5 stops part way into the header, and 5000 stops in the data.
    for (const qint64 limit : {0, 5, 5000}) { // header, data
        TFailingDevice dest(limit);
        // The same source is rewound for each run.
        plain.seek(0);
        EXPECT_EQ(crypt.EncryptStreamEx(plain, dest, false), orError) << "write fails after " << limit;
    }
    const QByteArray stream = Encrypt(crypt, plain.data());
    QBuffer src;
    src.setData(stream);
    src.open(QIODevice::ReadOnly);
    // The output fails after 5000 of the 10000 plain bytes.
    TFailingDevice dest(5000);
    EXPECT_EQ(crypt.DecryptStreamEx(src, &dest, stream.size(), false), orError);
}

TEST(AesLib, BlockWithoutHeaderIsRefused)
{
    TEncryption crypt(Password, 1, 4096);
    char data[4] = {};
    // Without WriteHeader first, EncryptBlock throws.
    EXPECT_THROW(crypt.EncryptBlock(data, 4), Exception);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Without a header there is no trailer to write, so WriteTrailer returns false.
    EXPECT_FALSE(crypt.WriteTrailer(out));
}

} // namespace
