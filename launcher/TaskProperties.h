#pragma once
// A backup group: a named, ordered list of backup task files with the account they run under and
// the options handed to the main backup program.

#include <QList>
#include <QString>

// Status window modes of the main program (radio group "Status window").
enum TStatusMode
{
    swNone = 0,
    swCloseAutomatically = 1,
    swAlwaysWait = 2,
    swWaitOnErrors = 3,
    swShowOnErrors = 4,
};
// The captions of the modes, in order (msgids).
extern const char* const StatusModeCaptions[5];
// Whether the status display time applies to the mode (1 and 3).
bool StatusUsesDisplayTime(int Status);

struct TTaskEntry
{
    QString FileName;
    bool Enabled = true; // ticked

    bool operator==(const TTaskEntry&) const = default;
};

class TTaskProperties
{
public:
    explicit TTaskProperties(const QString& Desc = QString());

    // All defaults of a new group; the name stays.
    void Reset();
    void ClearTasks();
    // Appends a task and returns its index.
    int AddTask(const QString& Filename, bool Enabled);
    bool IsChecked(int Index) const;
    void RemoveTask(int Index);

    QString Desc;
    QString User;      // "user", or "domain\user"
    QString Pwd;       // the fixed password (only in memory in clear text)
    QString AltLogDir; // log folder handed to the main program
    bool PwdPrompt = true;
    bool NoSplash = false;
    bool PlaySound = false;
    bool ParProc = false;
    bool RunAs = false;
    int Index = 0;
    int Delay = 5;      // status display time, 1 to 99 s
    int StartDelay = 0; // between parallel starts, 0 to 3600 s
    int Status = swCloseAutomatically;
    QList<TTaskEntry> Tasks;

    bool operator==(const TTaskProperties&) const = default;
};

// The account of a group: "domain\user" is split at the first "\"; otherwise the domain is empty.
void SplitAccount(const QString& Account, QString& Domain, QString& User);
