/*
 * Implements the backup group record. Reset puts every option back to its default and empties the
 * task list, but keeps the name and Index. The task helpers append, query and remove entries, and
 * they check the index, so an index out of range is ignored or reads as unticked.
 */
#include "TaskProperties.h"

#include "base/Translate.h"

const char* const StatusModeCaptions[5] = {
    N_("None"),
    N_("Close automatically"),
    N_("Always wait for prompt"),
    N_("Wait for prompt only on errors"),
    N_("Show only on errors"),
};

bool StatusUsesDisplayTime(int Status)
{
    return Status == swCloseAutomatically || Status == swWaitOnErrors;
}

TTaskProperties::TTaskProperties(const QString& Desc) : Desc(Desc)
{
    Reset();
}

void TTaskProperties::Reset()
{
    User.clear();
    Pwd.clear();
    AltLogDir.clear();
    // These values match the member initialisers in the header, so a reset group compares equal to
    // a new one with the same Desc and Index.
    PwdPrompt = true;
    NoSplash = false;
    PlaySound = false;
    ParProc = false;
    RunAs = false;
    Delay = 5;
    StartDelay = 0;
    Status = swCloseAutomatically;
    ClearTasks();
}

void TTaskProperties::ClearTasks()
{
    Tasks.clear();
}

int TTaskProperties::AddTask(const QString& Filename, bool Enabled)
{
    Tasks.append({Filename, Enabled});
    return static_cast<int>(Tasks.size()) - 1;
}

bool TTaskProperties::IsChecked(int Index) const
{
    return Index >= 0 && Index < Tasks.size() && Tasks[Index].Enabled;
}

void TTaskProperties::RemoveTask(int Index)
{
    if (Index >= 0 && Index < Tasks.size()) Tasks.removeAt(Index);
}

void SplitAccount(const QString& Account, QString& Domain, QString& User)
{
    // With no backslash, slash is -1, so the whole account is the user and Domain is empty.
    // "corp\bob" gives Domain "corp" and User "bob", and "a\b\c" gives Domain "a" and User "b\c".
    const qsizetype slash = Account.indexOf(QLatin1Char('\\'));
    Domain = slash < 0 ? QString() : Account.left(slash);
    User = slash < 0 ? Account : Account.mid(slash + 1);
}
