/*
 * Builds the description of a source file, puts paths into their extended-length form, and works
 * out and applies the time stamps a copy gives its destination. Both GetFileData overloads reset
 * Data, take the name after the last slash, and fill size, attributes and times from a directory
 * entry or from an open file; the path form replaces them with a link target's where it can. Both
 * SetFileTimestamps overloads go through TimesToSet, so a path and an open handle get the same
 * times.
 */
#include "FileData.h"

#include "platform/FileTime.h"

using Platform::faSymLink;
using Platform::TFileTime;

bool GetFileData(const QString& Path, TFileData& Data)
{
    Data.Reset();
    // With no slash, lastIndexOf gives -1 and the whole path becomes the name; "a/b.txt" gives
    // "b.txt".
    Data.FileName = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    const TResult<Platform::TFindData> entry = Platform::FindEntry(Path);
    // On failure Data keeps only the name; every other field has its reset default.
    if (!entry) return false;
    Data.FileSize = entry->Size;
    Data.FileAttr = entry->Attributes;
    Data.TimeStamps = {true, entry->Times.CreationTime, entry->Times.LastAccessTime,
                       entry->Times.LastWriteTime};
    // When reading the target fails, the link's own values from the entry are kept.
    if (entry->Attributes & faSymLink) {
        // The copy reads the target, so the description is the target's (when there is one).
        if (const TResult<std::uint32_t> attr = Platform::GetFileAttributes(Path)) Data.FileAttr = *attr;
        if (const TResult<Platform::TFileTimestamps> times = Platform::GetFileTimes(Path))
            Data.TimeStamps = {true, times->CreationTime, times->LastAccessTime, times->LastWriteTime};
    }
    return true;
}

int GetFileData(const Platform::TFile& File, const QString& Path, TFileData& Data, Platform::TFileStat& Stat)
{
    Data.Reset();
    Data.FileName = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    const TResult<Platform::TFindData> entry = File.Describe(&Stat);
    // The file is already open, so a failure returns the system code instead of false; Stat is
    // filled by Describe.
    if (!entry) return entry.Code();
    Data.FileSize = entry->Size;
    Data.FileAttr = entry->Attributes;
    Data.TimeStamps = {true, entry->Times.CreationTime, entry->Times.LastAccessTime,
                       entry->Times.LastWriteTime};
    return 0;
}

QString ExtendedLengthPath(const QString& Path)
{
    if (Path.startsWith(QLatin1String("\\\\"))) {
        if (Path.mid(2, 2) == QLatin1String("?\\")) return Path;
        // "\\server\share\f" becomes "\\?\UNC\server\share\f": the two leading backslashes are
        // dropped and the prefix takes their place.
        return QStringLiteral("\\\\?\\UNC\\") + Path.mid(2);
    }
    // Any path of two or more characters without a drive colon passes unchanged; only drive paths,
    // and strings under two characters, go on.
    if (Path.size() >= 2 && Path[1] != QLatin1Char(':')) return Path;
    // A drive path such as "C:/..." of 300 characters gets "\\?\" in front; one of 247 stays as it
    // is.
    if (Path.size() >= 248) return QStringLiteral("\\\\?\\") + Path;
    return Path;
}

namespace {

// The times a copy sets, from the source's and the options.
Platform::TFileTimestamps TimesToSet(const TFileTimestamps& Times, bool CheckTime, bool CreationTime)
{
    // The current time in UTC, like every FILETIME, so a check compares like with like.
    const TFileTime now = Platform::CurrentFileTime();
    // The latest accepted time is one day after now, in FILETIME ticks.
    const TFileTime latest = now + 24LL * 3600 * Platform::FileTimeTicksPerSecond;
    TFileTimestamps t = Times;
    // Without valid source times all three become now.
    if (!t.Valid) {
        t.CreationTime = t.LastAccessTime = t.LastWriteTime = now;
    } else if (CheckTime) {
        // With CheckTime each time is replaced separately: a negative one, one that is no date, or
        // one past the one-day limit becomes now, and the others stay.
        for (TFileTime* time : {&t.CreationTime, &t.LastAccessTime, &t.LastWriteTime})
            if (*time < 0 || !Platform::FileTimeToDateTime(*time).isValid() || *time > latest) *time = now;
    }
    // This host keeps no settable creation time; access and write time are set.
    Platform::TFileTimestamps set;
    // The last-write time is always set; the last-access time only when CreationTime is asked for.
    set.LastWriteTime = t.LastWriteTime;
    if (CreationTime) set.LastAccessTime = t.LastAccessTime;
    return set;
}

} // namespace

int SetFileTimestamps(const QString& Path, const TFileTimestamps& Times, bool CheckTime, bool CreationTime)
{
    // The result is 0 on success, otherwise the system code from setting the times on the path.
    return Platform::SetFileTimes(Path, TimesToSet(Times, CheckTime, CreationTime)).Code();
}

int SetFileTimestamps(Platform::TFile& File, const TFileTimestamps& Times, bool CheckTime, bool CreationTime)
{
    // The same times as the path form, set through the open handle.
    return File.SetTimes(TimesToSet(Times, CheckTime, CreationTime)).Code();
}
