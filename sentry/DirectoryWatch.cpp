/*
 * Watches a folder through a worker thread and turns what the worker reads into callbacks on the
 * watcher's own thread. The worker opens a platform change reader when it is constructed, then
 * loops: it reads notices and posts each one as an event to its receiver. Abort clears the
 * receiver under a lock and stops the reader, which ends the loop. TDirectoryWatch owns at most
 * one worker, passes the posted events to its handlers, and restarts the worker when a setting
 * changes while it runs.
 */
#include "DirectoryWatch.h"

#include "base/Errors.h"
#include "base/SafeFormat.h"
#include "platform/DirChanges.h"
#include "platform/MessageCatalog.h"
#include "platform/PathRules.h"
#include "platform/SysErrors.h"

#include <QCoreApplication>

#include <algorithm>
#include <new>

namespace {

QString SentryText(const char* MsgId)
{
    return Platform::TranslateText("ovsentry", MsgId);
}

// How long Stop waits for the worker.
constexpr unsigned long StopWaitMs = 3000;
// The notification buffer is not allowed to grow beyond this, whatever BufferSize says.
constexpr qint64 MaxBufferBytes = 64 * 1024 * 1024;

} // namespace

// Each option in the set adds its platform flag from the table, so an empty set gives 0.
std::uint32_t WatchFilter(TWatchOptions Options)
{
    static constexpr std::pair<TWatchOption, std::uint32_t> Flags[] = {
        {woFileName, Platform::NotifyFileName},     {woDirName, Platform::NotifyDirName},
        {woAttributes, Platform::NotifyAttributes}, {woSize, Platform::NotifySize},
        {woLastWrite, Platform::NotifyLastWrite},   {woLastAccess, Platform::NotifyLastAccess},
        {woCreation, Platform::NotifyCreation},     {woSecurity, Platform::NotifySecurity},
    };
    std::uint32_t filter = 0;
    for (const auto& [option, flag] : Flags)
        if (Options.Contains(option)) filter |= flag;
    return filter;
}

// --- TDirWatchThread ---

TDirWatchThread::TDirWatchThread(const QString& Directory, QObject* Receiver, int BufferSize,
                                 std::uint32_t TypeFilter, bool aWatchSubTree)
    : FWatchSubTree(aWatchSubTree),
      FBufferSize(
          int(std::clamp<qint64>(qint64(BufferSize) * TDirectoryWatch::EntryBytes, 0, MaxBufferBytes))),
      FReceiver(Receiver), FDirectory(Directory), FFilter(TypeFilter)
{
    // FBufferSize is the entry count times EntryBytes, computed in 64 bits and capped. The default
    // 32 gives 17024 bytes, while 200000 entries would give 106400000 and are cut to 67108864. The
    // reader is opened here, so a failure throws before any thread runs.
    auto reader = Platform::OpenDirChangeReader({FDirectory, FWatchSubTree, FFilter, FBufferSize});
    if (!reader)
        throw Exception(
            SafeFormat(SentryText("Error trying to create file handle for \"%s\". Error code: %d"),
                       {FDirectory, reader.Code()}));
    FReader = std::move(reader).Value();
    // Started only after FReader is set, because run reads through it.
    start();
}

TDirWatchThread::~TDirWatchThread()
{
    // Abort comes first so that the worker's read returns and the wait can end.
    Abort();
    wait();
}

void TDirWatchThread::Abort()
{
    {
        // Post holds this lock while it posts, so once the receiver is cleared no further event
        // can reach it.
        QMutexLocker lock(&FReceiverLock);
        FReceiver = nullptr;
    }
    if (FReader) FReader->Stop();
}

void TDirWatchThread::Post(QEvent::Type Type, int Code, const QString& Text)
{
    QMutexLocker lock(&FReceiverLock);
    if (FReceiver) QCoreApplication::postEvent(FReceiver, new TWatchEvent(Type, Code, Text));
}

void TDirWatchThread::run()
{
    QList<Platform::TDirNotice> notices;
    for (;;) {
        Platform::TReadResult result = Platform::TReadResult::Stopped;
        try {
            result = FReader->Read(notices);
            for (const Platform::TDirNotice& n : std::as_const(notices))
                Post(n.IsError ? WatchErrorEvent : WatchChangeEvent, n.Code, n.Text);
        } catch (const std::bad_alloc&) {
            // Caught before std::exception, which it derives from; after either error the worker
            // goes on reading.
            Post(WatchErrorEvent, Platform::ErrNotEnoughMemory, QStringLiteral("Out of memory"));
            continue;
        } catch (const std::exception& e) {
            Post(WatchErrorEvent, Platform::LastError(), QString::fromUtf8(e.what()));
            continue;
        }
        // Any result other than new notices, such as the stop after Abort, ends the worker for
        // good, and Ended then reports it.
        if (result != Platform::TReadResult::Notices) return;
    }
}

// --- TDirectoryWatch ---

TDirectoryWatch::TDirectoryWatch(int Id, QObject* Parent) : QObject(Parent), FId(Id) {}

TDirectoryWatch::~TDirectoryWatch()
{
    Stop();
}

void TDirectoryWatch::Changed()
{
    if (FOnChange) FOnChange(this);
}

void TDirectoryWatch::Start()
{
    if (FDirectory.isEmpty()) throw Exception(SentryText("Please specify a directory to watch"));
    if (FWatchThread) return;
    FWatchThread =
        new TDirWatchThread(FDirectory, this, FBufferSize, WatchFilter(FWatchOptions), FWatchSubTree);
    Changed();
}

void TDirectoryWatch::Stop()
{
    if (!FWatchThread) return;
    // Cleared first, so Running is false even when the worker outlives the wait.
    TDirWatchThread* thread = std::exchange(FWatchThread, nullptr);
    thread->Abort();
    if (thread->wait(StopWaitMs)) {
        delete thread;
    } else {
        // Never killed: the thread object goes once the worker has left its wait.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // The worker may have finished before the connection was made, and then finished would not
        // fire again.
        if (thread->isFinished()) thread->deleteLater();
    }
    Changed();
}

void TDirectoryWatch::Restart()
{
    // A stopped watcher stays stopped; the new setting takes effect at its next Start.
    if (!FWatchThread) return;
    Stop();
    Start();
}

void TDirectoryWatch::SetDirectory(const QString& Value)
{
    const QString trimmed = Value.trimmed();
    // Names that differ in case name different folders on this host's file systems.
    if (Platform::SameFileName(trimmed, FDirectory)) return;
    FDirectory = trimmed;
    Restart();
    Changed();
}

void TDirectoryWatch::SetWatchSubTree(bool Value)
{
    if (Value == FWatchSubTree) return;
    FWatchSubTree = Value;
    Restart();
    Changed();
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions Value)
{
    if (Value == FWatchOptions) return;
    FWatchOptions = Value;
    Restart();
    Changed();
}

void TDirectoryWatch::SetWatchActions(TWatchActions Value)
{
    if (Value == FWatchActions) return;
    FWatchActions = Value;
    Restart();
    Changed();
}

bool TDirectoryWatch::event(QEvent* Event)
{
    if (Event->type() == WatchErrorEvent) {
        const auto* e = static_cast<TWatchEvent*>(Event);
        if (FOnError) FOnError(this, e->Code(), e->Text());
        return true;
    }
    if (Event->type() == WatchChangeEvent) {
        const auto* e = static_cast<TWatchEvent*>(Event);
        // Codes outside 1 to 5 are dropped. Code n maps to the n-th action, so 3 gives waModified.
        if (e->Code() < 1 || e->Code() > 5) return true;
        const auto action = static_cast<TWatchAction>(e->Code() - 1);
        // Passed on only for actions in FWatchActions, together with the watcher's Id.
        if (FOnNotify && FWatchActions.Contains(action)) FOnNotify(this, FId, action, e->Text());
        return true;
    }
    return QObject::event(Event);
}
