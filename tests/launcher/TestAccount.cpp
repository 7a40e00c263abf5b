/*
 * Makes, as root, a throwaway account named from Prefix and the process id, gives it the shared
 * password through chpasswd, and deletes it with its home when the object goes. Before making its
 * own, the constructor walks the account database and deletes prefixed accounts whose process has
 * ended. The static helpers run system tools with input, wait for a file a detached program
 * renames into place, and build the shell line that writes ids that way.
 */
#include "TestAccount.h"

#include "base/CmdLineOptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Account names are Prefix followed by the creating process's id, e.g. "ovrt" and 4321 give
// "ovrt4321".
constexpr char Prefix[] = "ovrt";

// Accounts of test processes that no longer run.
void RemoveLeftOvers()
{
    // Names are collected first and deleted only after endpwent, so userdel does not change the
    // database during the getpwent walk.
    QList<QByteArray> stale;
    ::setpwent();
    while (const passwd* pw = ::getpwent()) {
        const QByteArray name(pw->pw_name);
        bool number = false;
        // sizeof counts the terminating zero, so the id starts after the four prefix characters:
        // "ovrt4321" gives 4321; "ovrtx" fails and leaves number false.
        const qint64 pid = name.mid(int(sizeof Prefix) - 1).toLongLong(&number);
        // An account whose id now belongs to another running process is kept.
        if (name.startsWith(Prefix) && number && !QFile::exists(u"/proc/%1"_s.arg(pid))) stale.append(name);
    }
    ::endpwent();
    for (const QByteArray& name : stale)
        TTestAccount::RunTool(u"userdel"_s, {u"-r"_s, QString::fromLatin1(name)});
}

} // namespace

bool TTestAccount::RunTool(const QString& Program, const QStringList& Args, const QByteArray& Input)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForStarted()) return false;
    // Closing the write channel gives the tool end of input, so a reader such as chpasswd
    // finishes.
    p.write(Input);
    p.closeWriteChannel();
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TTestAccount::TTestAccount()
{
    // Not root: FName stays empty and FCreated false, so the destructor does nothing.
    if (::geteuid() != 0) return;
    RemoveLeftOvers();
    FName = Prefix + QByteArray::number(::getpid());
    // chpasswd runs only when useradd succeeded; it reads one "name:password" line.
    FCreated = RunTool(u"useradd"_s, {u"-m"_s, u"-s"_s, u"/bin/sh"_s, u"-G"_s, u"users"_s, Name()}) &&
               RunTool(u"chpasswd"_s, {}, FName + ':' + Password + '\n');
}

TTestAccount::~TTestAccount()
{
    if (!FName.isEmpty() && ::getpwnam(FName.constData())) RunTool(u"userdel"_s, {u"-r"_s, Name()});
}

QString TTestAccount::Why() const
{
    if (::geteuid() != 0) return u"switching accounts needs root"_s;
    return FCreated ? QString() : u"useradd or chpasswd failed"_s;
}

QByteArray TTestAccount::AwaitFile(const QString& FileName)
{
    const QDeadlineTimer deadline(60000);
    // Polls every 20 ms for up to a minute, processing events between polls; a file still missing
    // then gives an empty array.
    while (!QFile::exists(FileName) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TTestAccount::WriteIdsCommand(const QString& FileName)
{
    // The shell's $0 is FileName; writing beside it and renaming means AwaitFile never reads a
    // half-written file.
    return JoinCommandLine({u"/bin/sh"_s, u"-c"_s,
                            u"{ id -u; echo \"$HOME\"; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""_s, FileName});
}
