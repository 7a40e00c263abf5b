// ovtool as a user runs it: a real process, real files, exit codes and output.

#include "base/IniFileUtils.h"

#include "fixtures/Faults.h"
#include "fixtures/TestFiles.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Result of one ovtool run; an exit code of -1 means it did not end normally.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs ovtool with the given environment for at most 60 s and returns its exit code and both
// streams decoded as UTF-8.
TRun RunTool(const QStringList& Args,
             const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(Env);
    p.start(QStringLiteral(OVTOOL_PATH), Args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Feeds Input on stdin; closing the write channel sends end of input, which a command that reads
// names until the end needs in order to finish.
TRun RunToolWithInput(const QStringList& Args, const QByteArray& Input)
{
    QProcess p;
    p.start(QStringLiteral(OVTOOL_PATH), Args);
    p.write(Input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Splits at single spaces with no quoting, so it suits only arguments without spaces.
QStringList Words(const char* Text)
{
    return QString::fromUtf8(Text).split(QLatin1Char(' '));
}

TEST(OvTool, IniSetGetAndDumpGoThroughTheSettingsFile)
{
    TTestDir dir;
    const QString ini = dir.Path(QStringLiteral("OvSentry.ini"));
    // set creates the file and its section when they do not exist yet.
    EXPECT_EQ(RunTool({QStringLiteral("ini"), QStringLiteral("set"), ini, QStringLiteral("Config"),
                       QStringLiteral("Interval"), QStringLiteral("30")})
                  .ExitCode,
              0);
    EXPECT_EQ(RunTool({QStringLiteral("ini"), QStringLiteral("set"), ini, QStringLiteral("Dir01"),
                       QStringLiteral("Task"), QStringLiteral("/home/ü/Täglich.buj")})
                  .ExitCode,
              0);
    // The raw bytes are checked, so the file's encoding is tested apart from ovtool's own reader.
    EXPECT_TRUE(ReadAll(ini).startsWith("\xFF\xFE[\0U\0n\0i\0c\0o\0d\0e\0]\0"_qba));

    // Section and key are found in a different letter case from the one they were written in.
    const TRun get = RunTool({QStringLiteral("ini"), QStringLiteral("get"), ini, QStringLiteral("config"),
                              QStringLiteral("INTERVAL")});
    EXPECT_EQ(get.ExitCode, 0);
    EXPECT_EQ(get.Out, QStringLiteral("30\n"));

    const TRun dump = RunTool({QStringLiteral("ini"), QStringLiteral("dump"), ini});
    EXPECT_EQ(dump.ExitCode, 0);
    // dump lists the [Unicode] header section first, then sections and keys in the order written,
    // with non-ASCII text unchanged.
    EXPECT_EQ(dump.Out, QStringLiteral("[Unicode]\nEncoding=UTF-16LE\n[Config]\nInterval=30\n"
                                       "[Dir01]\nTask=/home/ü/Täglich.buj\n"));

    // A missing key exits 1 and names the key in quotes.
    const TRun missing = RunTool({QStringLiteral("ini"), QStringLiteral("get"), ini, QStringLiteral("Config"),
                                  QStringLiteral("Nothing")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("\"Nothing\""))) << missing.Err.toStdString();
}

// A value with a line break comes back as it was set instead of injecting a section; a key that
// would read back as another is refused and the file is left alone.
TEST(OvTool, IniSetKeepsAnyValueAndRefusesKeysTheFormatCannotHold)
{
    TTestDir dir;
    const QString ini = dir.Path(QStringLiteral("hostile.ini"));
    // Leading and trailing spaces, line breaks, and a line that looks like a section header and a
    // key.
    const QString value = QStringLiteral(" x\n[Config]\nInterval=1 ");
    ASSERT_EQ(RunTool({QStringLiteral("ini"), QStringLiteral("set"), ini, QStringLiteral("S"),
                       QStringLiteral("K"), value})
                  .ExitCode,
              0);
    const TRun get = RunTool(
        {QStringLiteral("ini"), QStringLiteral("get"), ini, QStringLiteral("S"), QStringLiteral("K")});
    // get returns the value exactly as set, plus the newline it prints after it.
    EXPECT_EQ(get.Out, value + QLatin1Char('\n'));
    // The file is read directly: no Config section came out of the value.
    EXPECT_FALSE(TUnicodeIniFile::CreateForRead(ini)->SectionExists(QStringLiteral("Config")));

    // Kept to show that the refused set below leaves the file's bytes unchanged.
    const QByteArray before = ReadAll(ini);
    // A key containing "=" would read back as key "A" with another value, so it is refused.
    const TRun refused = RunTool({QStringLiteral("ini"), QStringLiteral("set"), ini, QStringLiteral("S"),
                                  QStringLiteral("A=B"), QStringLiteral("v")});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("\"A=B\""))) << refused.Err.toStdString();
    EXPECT_EQ(ReadAll(ini), before);
}

TEST(OvTool, FailuresAndWrongCommandLines)
{
    TTestDir dir;
    // Write returns the path of a regular file, and no folder can be made below a file, so set
    // must fail while writing.
    const QString below = dir.Write(QStringLiteral("plain"), "x") + QStringLiteral("/x.ini");
    const TRun failed = RunTool({QStringLiteral("ini"), QStringLiteral("set"), below, QStringLiteral("A"),
                                 QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(failed.ExitCode, 1);
    // The error names the path that could not be written.
    EXPECT_TRUE(failed.Err.contains(QStringLiteral("Error writing to \"%1\"").arg(below)))
        << failed.Err.toStdString();

    // A missing command, an unknown command, incomplete arguments and a surplus argument are all
    // usage errors: exit code 2 and a usage text.
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("nonsense")}, QStringList{QStringLiteral("ini")},
          QStringList{QStringLiteral("ini"), QStringLiteral("get"), QStringLiteral("f")},
          QStringList{QStringLiteral("info"), QStringLiteral("extra")}}) {
        const TRun r = RunTool(args);
        EXPECT_EQ(r.ExitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("usage:"))) << r.Err.toStdString();
    }
}

// Each command's help comes from its declaration, the same through "help NAME" and "NAME --help".
TEST(OvTool, EveryCommandHasHelpFromItsDeclaration)
{
    // The overall help lists one or more "  ovtool NAME ..." usage lines for each command.
    const TRun all = RunTool({QStringLiteral("help")});
    ASSERT_EQ(all.ExitCode, 0);
    QStringList names;
    // Splitting "  ovtool copy SRC DST" at spaces gives "", "", "ovtool", "copy", so field 3 is
    // the command name.
    for (const QString& line : all.Out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("  ovtool ")) && !line.startsWith(QStringLiteral("  ovtool help")))
            names.append(line.section(QLatin1Char(' '), 3, 3));
    // A command with several usage lines is kept once.
    names.removeDuplicates();
    // Guards against the parse above finding too few commands.
    ASSERT_GE(names.size(), 17) << all.Out.toStdString();
    for (const QString& name : names) {
        const TRun help = RunTool({QStringLiteral("help"), name});
        EXPECT_EQ(help.ExitCode, 0) << name.toStdString();
        // A command's help starts with its usage line, where the name is followed by a space, or
        // by a newline when the command takes no arguments.
        EXPECT_TRUE(help.Out.startsWith(QStringLiteral("usage:\n  ovtool ") + name + QLatin1Char(' ')) ||
                    help.Out.startsWith(QStringLiteral("usage:\n  ovtool ") + name + QLatin1Char('\n')))
            << help.Out.toStdString();
        EXPECT_TRUE(help.Out.contains(QStringLiteral("  --help"))) << help.Out.toStdString();
        const TRun option = RunTool({name, QStringLiteral("--help")});
        EXPECT_EQ(option.ExitCode, 0) << name.toStdString();
        // "NAME --help" prints exactly what "help NAME" prints.
        EXPECT_EQ(option.Out, help.Out);
    }
    // every option of a form is explained
    const TRun copy = RunTool({QStringLiteral("copy"), QStringLiteral("--help")});
    // Each option and operand of copy has to appear in its help.
    for (const char* option : {"--gzip", "--zip", "--store", "--encrypt", "--password-file <F>", "--key-mode",
                               "--verify", "--overwrite", "--no-attributes", "--no-time", "--alt-streams",
                               "--acl", "--progress", "SRC", "DST"})
        EXPECT_TRUE(copy.Out.contains(QLatin1String(option))) << option;
    // Help for an unknown command is a usage error.
    EXPECT_EQ(RunTool({QStringLiteral("help"), QStringLiteral("nonsense")}).ExitCode, 2);
}

// Options may carry their value after "="; an argument with one "-" is a value, not an option.
TEST(OvTool, ValuesThatLookLikeOptions)
{
    TTestDir dir;
    const QString ini = dir.Path(QStringLiteral("a.ini"));
    // "-30" starts with a single dash, so it is taken as the value.
    EXPECT_EQ(RunTool(Words("ini set") + QStringList{ini} + Words("Config Offset -30")).ExitCode, 0);
    EXPECT_EQ(RunTool(Words("ini get") + QStringList{ini} + Words("Config Offset")).Out,
              QStringLiteral("-30\n"));
    // "--set=date" carries its value after "=", while "-%date%" is the template, expanded with the
    // fixed time to "-2010-12-04".
    const TRun expanded = RunTool(Words("expand --set=date --now=2010-12-04T14:05:09 -%date%"));
    EXPECT_EQ(expanded.ExitCode, 0) << expanded.Err.toStdString();
    EXPECT_EQ(expanded.Out, QStringLiteral("-2010-12-04\n"));
    const TRun unknown = RunTool(Words("expand --bogus x"));
    EXPECT_EQ(unknown.ExitCode, 2);
    // An unknown option is named on stderr, followed by the usage.
    EXPECT_TRUE(unknown.Err.startsWith(QStringLiteral("ovtool expand: unknown option \"--bogus\"\nusage:\n")))
        << unknown.Err.toStdString();
    // An option at the end with no value left is a usage error that names it.
    const TRun missing = RunTool(Words("expand x --counter"));
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("--counter"))) << missing.Err.toStdString();
}

TEST(OvTool, InfoReportsFoldersLanguageAndTheMainProgram)
{
    TTestDir dir;
    // The main program only has to exist as a file; it is never started.
    dir.Write(QStringLiteral("bin/Orvanta"), "#!/bin/sh\n");
    // OV_REGISTRY_MACHINE points at this file, which holds the main program's path.
    dir.Write(QStringLiteral("machine.ini"),
              "[Software\\Orvanta6]\nProgram=" + dir.Path(QStringLiteral("bin/Orvanta")).toUtf8() + "\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.Root());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.Path(QStringLiteral("cfg")));
    env.insert(QStringLiteral("OV_REGISTRY_MACHINE"), dir.Path(QStringLiteral("machine.ini")));
    // LC_ALL and LC_MESSAGES are removed below, so LANG alone chooses German.
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    const TRun r = RunTool({QStringLiteral("info")}, env);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The suite folder is Orvanta6 below XDG_CONFIG_HOME.
    EXPECT_TRUE(
        r.Out.contains(QStringLiteral("suite folder:     %1/").arg(dir.Path(QStringLiteral("cfg/Orvanta6")))))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("language:         de"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("drive template:   Lw?"))) << r.Out.toStdString();
    EXPECT_TRUE(
        r.Out.contains(QStringLiteral("main program:     %1").arg(dir.Path(QStringLiteral("bin/Orvanta")))))
        << r.Out.toStdString();

    // The user's "IniPath" moves the settings folder, and the configuration file with it.
    const QString moved = dir.Path(QStringLiteral("elsewhere"));
    // The configuration file in the moved folder selects German.
    dir.Write(QStringLiteral("elsewhere/Orvanta.cfg"), "[Language]\nLangID=de\n");
    dir.Write(QStringLiteral("user.ini"), "[Software\\Orvanta6]\nIniPath=" + moved.toUtf8() + "\n");
    // The user registry file names the moved folder through IniPath.
    env.insert(QStringLiteral("OV_REGISTRY_USER"), dir.Path(QStringLiteral("user.ini")));
    // LANG now says English, so German can only come from the moved configuration file.
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    const TRun m = RunTool({QStringLiteral("info")}, env);
    // The configuration file is looked up in the moved folder.
    EXPECT_TRUE(m.Out.contains(QStringLiteral("configuration:    %1/Orvanta.cfg\n").arg(moved)))
        << m.Out.toStdString();
    EXPECT_TRUE(m.Out.contains(QStringLiteral("language:         de"))) << m.Out.toStdString();
}

TEST(OvTool, WatchPrintsChangesAndEndsOnRequestOrAfterItsTime)
{
    TTestDir dir;
    dir.Write(QStringLiteral("sub/old.txt"), "1");
    QProcess p;
    // Watches the whole tree; subfolders are included unless --no-subtree is given, as in the
    // timed run below.
    p.start(QStringLiteral(OVTOOL_PATH), {QStringLiteral("watch"), dir.Root()});
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // The files are changed only after "watching" appears on stderr, so no change can happen
    // before the watcher is ready.
    while (!err.contains("watching") && p.waitForReadyRead(60000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("watching")) << err.toStdString();

    dir.Write(QStringLiteral("sub/old.txt"), "2");
    dir.Write(QStringLiteral("new dir/ü.txt"), "x");
    // The changed file comes first, then the new folder, each as a relative path after its kind
    // and a tab.
    const QByteArray expected = "modified\tsub/old.txt\nadded\tnew dir\n";
    p.setReadChannel(QProcess::StandardOutput);
    QByteArray out;
    // Output is gathered until the line of the new file, matched as raw UTF-8 bytes, has arrived,
    // since the events may come in several reads.
    while (!out.contains("added\tnew dir/\xC3\xBC.txt\n") && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith(expected)) << out.toStdString();
    EXPECT_TRUE(out.contains("added\tnew dir/\xC3\xBC.txt\n")) << out.toStdString();

    // The tool must treat SIGTERM as a normal end with exit code 0.
    p.terminate(); // SIGTERM: a clean end
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    // With --seconds 0 the watch ends at once by itself.
    const TRun timed = RunTool({QStringLiteral("watch"), QStringLiteral("--seconds"), QStringLiteral("0"),
                                QStringLiteral("--no-subtree"), dir.Root()});
    EXPECT_EQ(timed.ExitCode, 0) << timed.Err.toStdString();
    // A folder that does not exist fails with exit code 1 and the system's error text.
    const TRun missing = RunTool({QStringLiteral("watch"), dir.Path(QStringLiteral("missing"))});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("Error trying to create file handle")))
        << missing.Err.toStdString();
    // No folder, a --seconds value that is not a number, and a second folder are usage errors.
    for (const QStringList& args :
         {QStringList{QStringLiteral("watch")},
          QStringList{QStringLiteral("watch"), QStringLiteral("--seconds"), QStringLiteral("x"), dir.Root()},
          QStringList{QStringLiteral("watch"), dir.Root(), QStringLiteral("second")}})
        EXPECT_EQ(RunTool(args).ExitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
}

} // namespace

namespace {

// On a full file system nothing reports success: each command says it could not write which file,
// and the file that was there stays as it was (a small file used to come out empty).
TEST(OvTool, FullFileSystemIsReportedAndKeepsTheOldFiles)
{
    // A small tmpfs is needed so that Fill can leave it without free space; where mounting is not
    // allowed the test is skipped.
    TSmallTmpfs fs;
    if (!fs.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    TTestDir dir;
    const QString pw = dir.Write(QStringLiteral("pw"), "secret\n");
    const QString src = dir.Write(QStringLiteral("src.bin"), QByteArray(100000, 'x'));
    const QString enc = dir.Path(QStringLiteral("src.xqe"));
    // The encrypted file is made outside the tmpfs, before anything is filled.
    ASSERT_EQ(RunTool({QStringLiteral("encrypt"), QStringLiteral("--password-file"), pw, src, enc}).ExitCode,
              0);
    const QString ini = fs.Path(QStringLiteral("s.ini"));
    // The settings file and the decrypted file are written on the tmpfs while it still has room;
    // they are the old files that must survive.
    ASSERT_EQ(RunTool({QStringLiteral("ini"), QStringLiteral("set"), ini, QStringLiteral("S"),
                       QStringLiteral("K"), QStringLiteral("old")})
                  .ExitCode,
              0);
    const QString oldDest = fs.Path(QStringLiteral("old.bin"));
    ASSERT_EQ(
        RunTool({QStringLiteral("decrypt"), QStringLiteral("--password-file"), pw, enc, oldDest}).ExitCode,
        0);
    const QByteArray oldIni = ReadAll(ini);
    // From here on every write to the tmpfs runs out of space.
    fs.Fill();

    // Each case writes over an existing file on the full file system.
    const struct
    {
        QStringList Args;
        QString Dest;
    } cases[] = {
        {{QStringLiteral("ini"), QStringLiteral("set"), ini, QStringLiteral("S"), QStringLiteral("K"),
          QStringLiteral("new")},
         ini},
        {{QStringLiteral("encrypt"), QStringLiteral("--password-file"), pw, src, oldDest}, oldDest},
        {{QStringLiteral("decrypt"), QStringLiteral("--password-file"), pw, enc, oldDest}, oldDest},
    };
    for (const auto& c : cases) {
        const TRun r = RunTool(c.Args);
        // Each case ends with exit code 1 and names its destination in quotes.
        EXPECT_EQ(r.ExitCode, 1) << c.Args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.Err.contains(QLatin1Char('"') + c.Dest + QLatin1Char('"'))) << r.Err.toStdString();
        // The error of encrypt and decrypt also carries the system's disk-full text; the error of
        // the settings file does not.
        if (c.Args[0] != QLatin1String("ini")) { // the settings file's error is the suite's fixed text
            EXPECT_TRUE(r.Err.contains(Platform::SysErrorMessage(Platform::ErrDiskFull)))
                << r.Err.toStdString();
        }
        // A write that fails must not be reported as a wrong password.
        EXPECT_FALSE(r.Err.contains(QStringLiteral("wrong password"))) << r.Err.toStdString();
    }
    // The old contents are unchanged byte for byte, so the failed writes left the files they were
    // to replace as they were.
    EXPECT_EQ(ReadAll(ini), oldIni);
    EXPECT_EQ(ReadAll(oldDest), QByteArray(100000, 'x'));
}

TEST(OvTool, EncryptAndDecryptTheContainer)
{
    TTestDir dir;
    QByteArray plain(300000, '\0');
    // The values i*7 mod 251 fill the bytes, so the data is not one repeated value.
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7 % 251);
    const QString src = dir.Write(QStringLiteral("src.bin"), plain);
    const QString pw = dir.Write(QStringLiteral("pw"), "Pässwort-1\n"_qba);
    // It differs from the right password only by a space before the line break, so that space
    // counts as part of the password.
    const QString wrongPw = dir.Write(QStringLiteral("wrong"), "Pässwort-1 \n"_qba);
    const QString enc = dir.Path(QStringLiteral("src.xqe"));
    const QString dec = dir.Path(QStringLiteral("dec.bin"));
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The fixed modification time is checked on the decrypted copy below.
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000, QTimeZone::utc()),
                                  QFileDevice::FileModificationTime));
    }

    const TRun e = RunTool({QStringLiteral("encrypt"), QStringLiteral("--password-file"), pw,
                            QStringLiteral("--key-mode"), QStringLiteral("1"), src, enc});
    ASSERT_EQ(e.ExitCode, 0) << e.Err.toStdString();
    const QByteArray container = ReadAll(enc);
    // The container starts with "XQEK".
    EXPECT_EQ(container.left(4), "XQEK"_qba);
    // The size is the plain size plus 30 bytes, 300030 here, so the data is stored without
    // compression.
    EXPECT_EQ(container.size(), 10 + 10 + plain.size() + 10);

    const TRun d = RunTool({QStringLiteral("decrypt"), QStringLiteral("--password-file"), pw, enc, dec});
    ASSERT_EQ(d.ExitCode, 0) << d.Err.toStdString();
    EXPECT_EQ(ReadAll(dec), plain);
    // The source's modification time is carried through the container to the decrypted file.
    EXPECT_EQ(QFileInfo(dec).lastModified().toSecsSinceEpoch(), 1600000000);

    QByteArray damaged = container;
    // Flipping one bit inside the data must be detected.
    damaged[5000] = char(damaged[5000] ^ 1);
    const QString bad = dir.Write(QStringLiteral("bad.xqe"), damaged);
    for (const QStringList& args : {QStringList{QStringLiteral("--password-file"), wrongPw, enc},
                                    QStringList{QStringLiteral("--password-file"), pw, bad}}) {
        const QString out = dir.Path(QStringLiteral("out.bin"));
        const TRun r = RunTool(QStringList{QStringLiteral("decrypt")} + args + QStringList{out});
        EXPECT_EQ(r.ExitCode, 1);
        // A wrong password and damaged data give the same message.
        EXPECT_TRUE(r.Err.contains(QStringLiteral("wrong password or damaged data"))) << r.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)); // nothing of a failed decryption is left
    }
    // No password file, key mode 4, and a missing destination are usage errors.
    for (const QStringList& args :
         {QStringList{QStringLiteral("encrypt"), src, enc},
          QStringList{QStringLiteral("encrypt"), QStringLiteral("--password-file"), pw,
                      QStringLiteral("--key-mode"), QStringLiteral("4"), src, enc},
          QStringList{QStringLiteral("decrypt"), QStringLiteral("--password-file"), pw, enc}}) {
        EXPECT_EQ(RunTool(args).ExitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

// Environment for tests that compare messages: the C locale without LC_ALL, LC_MESSAGES or
// LANGUAGE gives English texts, and HOME and XDG_CONFIG_HOME point into the test folder.
QProcessEnvironment EnglishEnv(const TTestDir& Dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Dir.Root());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.Path(QStringLiteral("cfg")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

TEST(OvTool, CopyVerifiesReportsProgressAndReplacesOnlyWhenAsked)
{
    TTestDir dir;
    const QProcessEnvironment env = EnglishEnv(dir);
    QByteArray data(1500000, Qt::Uninitialized);
    // The low byte of i*7 + i/509 changes with the position, so a block copied to the wrong place
    // changes the data.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 509);
    const QString src = dir.Write(QStringLiteral("src.bin"), data);
    const QString dst = dir.Path(QStringLiteral("dst.bin"));

    const TRun ok = RunTool(
        {QStringLiteral("copy"), src, dst, QStringLiteral("--verify"), QStringLiteral("--progress")}, env);
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err.toStdString();
    // stdout carries the ratio, which is 100.0% for a copy without compression.
    EXPECT_EQ(ok.Out, QStringLiteral("ratio 100.0%\n"));
    // Progress goes to stderr, with the verify pass last.
    EXPECT_TRUE(ok.Err.contains(QStringLiteral("copy 100%\n")) &&
                ok.Err.endsWith(QStringLiteral("verify 100%\n")))
        << ok.Err.toStdString();
    // The copy matches the source byte for byte.
    EXPECT_EQ(ReadAll(dst), data);

    // Without --overwrite an existing destination stays as it is.
    const QString old = dir.Write(QStringLiteral("old.bin"), "old");
    const TRun refused = RunTool({QStringLiteral("copy"), src, old}, env);
    EXPECT_EQ(refused.ExitCode, 1);
    // The error line has a hex code, a tab, the text with the file, the system's reason in
    // parentheses, and the operation last.
    EXPECT_TRUE(refused.Err.startsWith(
        QStringLiteral("0x1101\tError - Could not create file: \"%1\" (System error: ").arg(old)))
        << refused.Err.toStdString();
    EXPECT_TRUE(refused.Err.endsWith(QStringLiteral(") (-> Copy)\n")));
    // Without --overwrite the file keeps its old contents.
    EXPECT_EQ(ReadAll(old), "old");

    // With it even a read-only one is replaced, and nothing is left beside it.
    QFile::setPermissions(old, QFile::ReadOwner);
    // The destination is read-only now, and it is still replaced.
    const TRun replaced = RunTool({QStringLiteral("copy"), src, old, QStringLiteral("--overwrite")}, env);
    EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err.toStdString();
    EXPECT_EQ(ReadAll(old), data);
    // Exactly src.bin, dst.bin and old.bin remain, hidden files included, so the replacement left
    // no temporary file behind.
    EXPECT_EQ(QDir(dir.Root()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    const QString missing = dir.Path(QStringLiteral("missing.bin"));
    const TRun notFound = RunTool({QStringLiteral("copy"), missing, dir.Path(QStringLiteral("x"))}, env);
    EXPECT_EQ(notFound.ExitCode, 1);
    // A missing source has no system reason in its line.
    EXPECT_EQ(notFound.Err,
              QStringLiteral("0x110E\tError - File not found: \"%1\" (-> Copy)\n").arg(missing));
    // No destination is created for a missing source.
    EXPECT_FALSE(QFile::exists(dir.Path(QStringLiteral("x"))));
    QProcessEnvironment german = env;
    // LANG alone switches the same message to German, operation name included.
    german.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    const TRun deutsch = RunTool({QStringLiteral("copy"), missing, dir.Path(QStringLiteral("x"))}, german);
    EXPECT_EQ(deutsch.Err,
              QStringLiteral("0x110E\tFehler - Datei nicht gefunden: \"%1\" (-> Kopieren)\n").arg(missing));

    // Too few arguments and an unknown option print copy's usage and exit with code 2.
    for (const QStringList& args :
         {QStringList{QStringLiteral("copy"), src},
          QStringList{QStringLiteral("copy"), src, dst, QStringLiteral("--fast")}}) {
        const TRun r = RunTool(args, env);
        EXPECT_EQ(r.ExitCode, 2) << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("ovtool copy SRC DST")));
    }
}

TEST(OvTool, CopyWritesArchivesAndVerifyChecksThemOnTheirOwn)
{
    TTestDir dir;
    const QProcessEnvironment env = EnglishEnv(dir);
    QByteArray data;
    // About 100 KB of decimal numbers, text that compresses well.
    for (int i = 0; i < 20000; ++i)
        data += QByteArray::number(i * 37) + ' ';
    const QString src = dir.Write(QStringLiteral("src.txt"), data);
    const QString pw = dir.Write(QStringLiteral("pw"), "Pässwort-1\n");
    // A different password, used for the verify that must fail.
    const QString wrong = dir.Write(QStringLiteral("wrong"), "Passwort-2\n");
    // Options for copy, the matching format option for verify, and whether the output is
    // compressed.
    struct TCase
    {
        const char* Copy;
        const char* Verify;
        bool Compressed;
    };
    for (const TCase& c :
         {TCase{"--gzip", "--gzip", true}, TCase{"--zip", "--zip", true},
          TCase{"--zip --store", "--zip", false}, TCase{"--gzip --encrypt --key-mode 1", "--gzip", true},
          TCase{"--zip --encrypt --key-mode 2", "--zip", true}, TCase{"--encrypt", "--encrypted", false}}) {
        SCOPED_TRACE(c.Copy);
        const bool encrypted = QByteArray(c.Copy).contains("--encrypt");
        // The output file is named after its options without spaces, for example "--zip--store".
        const QString out = dir.Path(QString::fromLatin1(c.Copy).remove(QLatin1Char(' ')));
        QStringList args{QStringLiteral("copy"), src, out, QStringLiteral("--verify")};
        args += Words(c.Copy);
        // The password file is added only to the encrypting runs.
        if (encrypted) args += {QStringLiteral("--password-file"), pw};
        const TRun copied = RunTool(args, env);
        ASSERT_EQ(copied.ExitCode, 0) << copied.Err.toStdString();
        // The ratio is exactly 100.0% only when the data is stored uncompressed, as with --zip
        // --store and with --encrypt alone.
        EXPECT_EQ(copied.Out == QStringLiteral("ratio 100.0%\n"), !c.Compressed) << copied.Out.toStdString();
        // verify checks the written file on its own, in the named format, against the source.
        QStringList verify{QStringLiteral("verify"), out, QString::fromLatin1(c.Verify),
                           QStringLiteral("--source"), src};
        if (encrypted) verify += {QStringLiteral("--password-file"), pw};
        const TRun ok = RunTool(verify, env);
        EXPECT_EQ(ok.ExitCode, 0) << ok.Err.toStdString();
        // A good archive prints "ok" and exits with code 0.
        EXPECT_EQ(ok.Out, QStringLiteral("ok\n"));
        if (encrypted) {
            // The password file is the last argument, so this swaps in the wrong one.
            verify.last() = wrong;
            const TRun bad = RunTool(verify, env);
            EXPECT_EQ(bad.ExitCode, 1);
            // A wrong password shows as a failed verification that names the file, with exit code
            // 1.
            EXPECT_TRUE(bad.Err.contains(QStringLiteral("\tError - Verification failed: \"%1\"").arg(out)))
                << bad.Err.toStdString();
        }
    }
    // A file of another format, and a usage error.
    const TRun notGzip = RunTool({QStringLiteral("verify"), src, QStringLiteral("--gzip")}, env);
    // A plain text file checked as gzip gives code 0x2008 and "Illegal file header".
    EXPECT_EQ(notGzip.ExitCode, 1);
    EXPECT_EQ(notGzip.Err, QStringLiteral("0x2008\tIllegal file header: \"%1\" (-> gzip)\n").arg(src))
        << notGzip.Err.toStdString();
    // --store without --zip is a usage error, and nothing is written.
    const TRun usage =
        RunTool({QStringLiteral("copy"), src, dir.Path(QStringLiteral("x")), QStringLiteral("--store")}, env);
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_FALSE(QFile::exists(dir.Path(QStringLiteral("x"))));
}

TEST(OvTool, FilterSaysPassOrFailForEachName)
{
    // Masks match regardless of letter case, and "|" separates them.
    TRun r = RunTool(Words("filter *.txt|*.doc a.TXT b.pdf c.doc README"));
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QStringLiteral("pass\ta.TXT\nfail\tb.pdf\npass\tc.doc\nfail\tREADME\n"));
    // Names come from stdin, one per line: the CR of a CRLF is dropped, the empty line is skipped,
    // the last line needs no line break, and exclude mode fails the names that match.
    r = RunToolWithInput(Words("filter --mode exclude *.tmp"), "x.tmp\r\ny.c\n\nMakefile");
    EXPECT_EQ(r.Out, QStringLiteral("fail\tx.tmp\npass\ty.c\npass\tMakefile\n"));
    // --dir filters folder names; "cache" is not anchored, so it matches "mycache".
    r = RunTool(Words("filter --regex --dir ^tmp|cache tmp1 mycache x"));
    EXPECT_EQ(r.Out, QStringLiteral("pass\ttmp1\npass\tmycache\nfail\tx\n"));
    // With the mode off every name passes.
    r = RunTool(Words("filter --mode off *.a x.b"));
    EXPECT_EQ(r.Out, QStringLiteral("pass\tx.b\n"));
    // A runaway expression ends as no match.
    const QString runaway = QString(3000, QLatin1Char('a')) + QLatin1Char('!');
    // 3000 "a" followed by "!" cannot match "(a+)+$"; the name must come out as fail, and the next
    // name must still be answered.
    r = RunTool({QStringLiteral("filter"), QStringLiteral("--regex"), QStringLiteral("(a+)+$"), runaway,
                 QStringLiteral("aa")});
    EXPECT_EQ(r.Out, QStringLiteral("fail\t%1\npass\taa\n").arg(runaway));

    // An unclosed bracket is a bad mask: exit code 1, not a usage error.
    r = RunTool(Words("filter [abc x"));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Illegal mask!"))) << r.Err.toStdString();
    r = RunTool(Words("filter --regex ( x"));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Illegal regular expression!"))) << r.Err.toStdString();
    // No mask, an unknown option, an unknown mode, and a mode without a value are usage errors.
    for (const char* wrong : {"filter", "filter --nonsense *", "filter --mode sideways * x", "filter --mode"})
        EXPECT_EQ(RunTool(Words(wrong)).ExitCode, 2) << wrong;
}

TEST(OvTool, CheckTaskShowAndLogName)
{
    TTestDir dir;
    QDir().mkpath(dir.Path(QStringLiteral("src")));
    // A UTF-16LE task with CRLF line ends and one source directory that has a file filter, a
    // folder filter marked with "#", and one listed subfolder.
    const QString good = dir.Write(
        QStringLiteral("Daily.buj"),
        Utf16LEWithMark(
            QStringLiteral("[Global]\r\nDestination=/srv/b\r\nCompress=1\r\nDirCount=2\r\n"
                           "LogName=%dest%/%taskname%.log\r\n[Dir001]\r\nSource=%1\r\nFilterMode=2\r\n"
                           "Filter=*.tmp\r\nDirFilter=#^cache\r\nSubCount=1\r\nSubDir000=\"docs\"\r\n")
                .arg(dir.Path(QStringLiteral("src")))));
    // With --sources the report adds one line per source: its number, a tab, and its path.
    TRun r = RunTool({QStringLiteral("checktask"), QStringLiteral("--sources"), good});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QStringLiteral("0\n\n1\t%1\n").arg(dir.Path(QStringLiteral("src"))));
    // Without --sources only the first line and the empty line remain.
    EXPECT_EQ(RunTool({QStringLiteral("checktask"), good}).Out, QStringLiteral("0\n\n"));

    r = RunTool({QStringLiteral("task"), QStringLiteral("show"), good});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // task show turns Compress=1 into gzip, FilterMode=2 into exclude masks, a leading "#" into a
    // regular expression, and the subfolder list into "all except docs".
    for (const char* line :
         {"Compression=gzip\n", "FileFilter=exclude masks \"*.tmp\"\n",
          "DirFilter=include regex \"^cache\"\n", "SubDirs=all except docs\n", "[Dir001]\n"})
        EXPECT_TRUE(r.Out.contains(QString::fromUtf8(line))) << line << r.Out.toStdString();

    // LogName is set in the task, so %dest% and %taskname% decide the path, and the folder given
    // here is not used.
    r = RunTool({QStringLiteral("task"), QStringLiteral("logname"), good, QStringLiteral("/var/log/ov")});
    EXPECT_EQ(r.Out, QStringLiteral("/srv/b/Daily.log\n"));

    // An FTP task that claims one directory but has no section for it.
    const QString bad = dir.Write(QStringLiteral("Ftp.buj"), "[Global]\nFtpBackup=1\nDirCount=1\n");
    r = RunTool({QStringLiteral("checktask"), bad});
    // An invalid task still exits 0; its report starts with 1 and says why.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("1\n"))) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("has invalid settings!"))) << r.Out.toStdString();
    // A missing task file is reported on stdout as well.
    r = RunTool({QStringLiteral("checktask"), dir.Path(QStringLiteral("none.buj"))});
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\nTask file not found: "))) << r.Out.toStdString();
    // checktask without a task and an unknown task subcommand are usage errors, while task show on
    // a missing file exits 1.
    EXPECT_EQ(RunTool(Words("checktask")).ExitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("task"), QStringLiteral("show"), dir.Path(QStringLiteral("none.buj"))})
                  .ExitCode,
              1);
    EXPECT_EQ(RunTool(Words("task frobnicate x")).ExitCode, 2);
}

TEST(OvTool, ExpandAndVolumes)
{
    TTestDir dir;
    // An empty file serves as the device, and both the label link and the mount table point at it.
    const QString device = dir.Write(QStringLiteral("dev/sdb1"), "");
    QDir().mkpath(dir.Path(QStringLiteral("by-label")));
    ASSERT_TRUE(QFile::link(device, dir.Path(QStringLiteral("by-label/BACKUP"))));
    // Two mount lines in mountinfo format: the root, and the labelled device mounted below /media.
    dir.Write(QStringLiteral("mountinfo"), QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                          "40 22 8:17 / /media/anna/USB rw - vfat %1 rw\n")
                                               .arg(device)
                                               .toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // OV_DISK_BY_LABEL and OV_MOUNTINFO point ovtool at these files instead of the system's own.
    env.insert(QStringLiteral("OV_DISK_BY_LABEL"), dir.Path(QStringLiteral("by-label")));
    env.insert(QStringLiteral("OV_MOUNTINFO"), dir.Path(QStringLiteral("mountinfo")));

    // ":backup:" names a volume by its label, matched in another letter case, and becomes the
    // mount point followed by the path.
    TRun r = RunTool({QStringLiteral("volume"), QStringLiteral(":backup:/data")}, env);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, QStringLiteral("/media/anna/USB/data\n"));
    // A path inside a mount prints the mount point and its label.
    r = RunTool({QStringLiteral("volume"), QStringLiteral("/media/anna/USB/x")}, env);
    EXPECT_EQ(r.Out, QStringLiteral("/media/anna/USB\tBACKUP\n"));
    // An unknown label exits 1 and names it.
    r = RunTool({QStringLiteral("volume"), QStringLiteral(":OTHER:/data")}, env);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("\"OTHER\""))) << r.Err.toStdString();

    // %drive% and %volume% come from the mount that holds --dest, and %yam% comes from --now.
    r = RunTool({QStringLiteral("expand"), QStringLiteral("--set"), QStringLiteral("log"),
                 QStringLiteral("%drive%/logs/%volume%-%yam%"), QStringLiteral("--dest"),
                 QStringLiteral("/media/anna/USB/b"), QStringLiteral("--now"),
                 QStringLiteral("2019-07-04T06:07:08")},
                env);
    EXPECT_EQ(r.Out, QStringLiteral("/media/anna/USB/logs/BACKUP-2019-07\n"));
    // No environment is passed here: %volume% takes the --volume value, and %time% prints hours,
    // minutes and seconds with no separators (140509).
    r = RunTool({QStringLiteral("expand"), QStringLiteral("/b/%volume%/%date%_%time%/%v#3%"),
                 QStringLiteral("--volume"), QStringLiteral("Data"), QStringLiteral("--counter"),
                 QStringLiteral("4"), QStringLiteral("--now"), QStringLiteral("2010-12-04T14:05:09")});
    EXPECT_EQ(r.Out, QStringLiteral("/b/Data/2010-12-04_140509/1\n"));
    // A time that is not ISO, an unknown set, two templates, and an unknown option are usage
    // errors.
    for (const char* wrong : {"expand --set date x --now yesterday", "expand --set nonsense x", "expand a b",
                              "expand --at 2010-12-04T14:05:09 x"})
        EXPECT_EQ(RunTool(Words(wrong)).ExitCode, 2) << wrong;
}

// A FIFO or a device where a file is expected used to block for ever (its other end never opens):
// every command refuses it at once, names it, and exits 1.
TEST(OvTool, SpecialFilesAreRefusedAtOnce)
{
    TTestDir dir;
    const QProcessEnvironment env = EnglishEnv(dir);
    const QString src = dir.Path(QStringLiteral("src"));
    QDir().mkpath(src);
    const QString fifo = src + QStringLiteral("/fifo");
    // Nothing ever opens the FIFO's other end, so a command that opened it for reading would wait;
    // each command is expected to refuse it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString pw = dir.Write(QStringLiteral("pw"), "secret\n");
    const QString dst = dir.Path(QStringLiteral("dst"));
    // Each command that reads or writes a file, given the FIFO, or /dev/zero for ini get.
    const QStringList commands[] = {
        {QStringLiteral("ini"), QStringLiteral("dump"), fifo},
        {QStringLiteral("ini"), QStringLiteral("get"), QStringLiteral("/dev/zero"), QStringLiteral("A"),
         QStringLiteral("B")},
        {QStringLiteral("ini"), QStringLiteral("set"), fifo, QStringLiteral("A"), QStringLiteral("B"),
         QStringLiteral("C")},
        {QStringLiteral("task"), QStringLiteral("show"), fifo},
        {QStringLiteral("copy"), fifo, dst},
        {QStringLiteral("copy"), fifo, dst, QStringLiteral("--gzip")},
        {QStringLiteral("verify"), fifo, QStringLiteral("--zip")},
        {QStringLiteral("encrypt"), QStringLiteral("--password-file"), pw, fifo, dst},
        {QStringLiteral("decrypt"), QStringLiteral("--password-file"), pw, fifo, dst},
        {QStringLiteral("backup"), QStringLiteral("--id"), QStringLiteral("1"), QStringLiteral("--source"),
         src, QStringLiteral("--dest"), dst, QStringLiteral("fifo")},
    };
    for (const QStringList& args : commands) {
        const TRun r = RunTool(args, env);
        // /dev/zero is expected in the message of its own command, the FIFO in all others.
        const QString name = args.contains(QStringLiteral("/dev/zero")) ? QStringLiteral("/dev/zero") : fifo;
        EXPECT_EQ(r.ExitCode, 1) << args.join(QLatin1Char(' ')).toStdString();
        // The backup's log line has the suite's fixed form: the file, then the error without a reason.
        EXPECT_TRUE((r.Err + r.Out).contains(name) &&
                    (args[0] == QLatin1String("backup") ||
                     (r.Err + r.Out).contains(QStringLiteral("Not a regular file"))))
            << args.join(QLatin1Char(' ')).toStdString() << ": " << r.Err.toStdString()
            << r.Out.toStdString();
    }
    // copy, encrypt and decrypt made no destination file, and with System included no special file
    // counts in the backup's folders either.
    EXPECT_FALSE(QFileInfo(dst).isFile());
    // The backup made its folders, and nothing in them.
    EXPECT_FALSE(QDirIterator(dst, QDir::Files | QDir::System, QDirIterator::Subdirectories).hasNext());
}

TEST(OvTool, BackupPrintsOneLinePerFileAndKeepsVersionsAcrossRuns)
{
    TTestDir dir;
    const QProcessEnvironment env = EnglishEnv(dir);
    // src is the folder that holds a.txt.
    const QString src = QFileInfo(dir.Write(QStringLiteral("src/a.txt"), "a1")).path();
    dir.Write(QStringLiteral("src/sub/photo.jpg"), "p1");
    const QString dst = dir.Path(QStringLiteral("dst"));
    // Backup job 4 of two files named relative to the source; --retain 1 keeps one older version.
    const QStringList args{QStringLiteral("backup"),
                           QStringLiteral("--id"),
                           QStringLiteral("4"),
                           QStringLiteral("--source"),
                           src,
                           QStringLiteral("--dest"),
                           dst,
                           QStringLiteral("--retain"),
                           QStringLiteral("1"),
                           QStringLiteral("sub/photo.jpg"),
                           QStringLiteral("a.txt")};
    const TRun first = RunTool(args, env);
    EXPECT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    // One output line per file, with a.txt first although it is named last.
    const QStringList lines = first.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << first.Out.toStdString();
    // Each line ends with " - 04: ", the source file, "=>" and the destination; the id is printed
    // with two digits.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - 04: %1/a.txt => %2/").arg(src, dst)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - 04: %1/sub/photo.jpg => %2/").arg(src, dst)));

    dir.Write(QStringLiteral("src/a.txt"), "a2");
    // Second run: a.txt has changed, and gone.txt does not exist.
    const TRun second = RunTool(args + QStringList{QStringLiteral("gone.txt")}, env);
    EXPECT_EQ(second.ExitCode, 1);
    // "(+1)" marks a file whose previous version was kept.
    EXPECT_TRUE(second.Out.contains(QStringLiteral("%1/a.txt => %2/ (+1)\n").arg(src, dst)))
        << second.Out.toStdString();
    // A failed file gets its error on an indented line below its own line.
    EXPECT_TRUE(second.Out.contains(
        QStringLiteral("%1/gone.txt => %2/\n  *** Error - File not found (-> Copy)\n").arg(src, dst)));
    // The summary on stderr counts all three named files.
    EXPECT_EQ(second.Err, QStringLiteral("1 of 3 files failed\n"));
    // The source's absolute path is repeated below the destination.
    EXPECT_EQ(ReadAll(dst + src + QStringLiteral("/a.txt")), "a2");
    // The previous version is kept beside the file, with ".bak-1" before the extension.
    EXPECT_EQ(ReadAll(dst + src + QStringLiteral("/a.bak-1.txt")), "a1");
    // photo.jpg did not change and still has a .bak-1 copy.
    EXPECT_EQ(ReadAll(dst + src + QStringLiteral("/sub/photo.bak-1.jpg")), "p1");

    // A missing --id, a missing --source, no file, --retain 10, --compress 3, and an unknown
    // option are usage errors that print the backup usage.
    for (const char* bad :
         {"backup --source S --dest D a", "backup --id 1 --dest D a", "backup --id 1 --source S --dest D",
          "backup --id 1 --source S --dest D --retain 10 a",
          "backup --id 1 --source S --dest D --compress 3 a", "backup --id 1 --source S --dest D --fast a"}) {
        const TRun r = RunTool(Words(bad), env);
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_TRUE(r.Err.contains(QStringLiteral("ovtool backup --id N"))) << bad;
    }
    const TRun noSource = RunTool({QStringLiteral("backup"), QStringLiteral("--id"), QStringLiteral("1"),
                                   QStringLiteral("--source"), dir.Path(QStringLiteral("missing")),
                                   QStringLiteral("--dest"), dst, QStringLiteral("a")},
                                  env);
    // A source folder that does not exist makes the backup exit 1 and say so.
    EXPECT_EQ(noSource.ExitCode, 1);
    EXPECT_TRUE(noSource.Err.contains(QStringLiteral("does not exist")));
}

} // namespace
