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

TTaskProperties::TTaskProperties(const QString& ADesc) : Desc(ADesc)
{
    Reset();
}

void TTaskProperties::Reset()
{
    User.clear();
    Pwd.clear();
    AltLogDir.clear();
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

int TTaskProperties::AddTask(const QString& AFilename, bool AEnabled)
{
    Tasks.append({AFilename, AEnabled});
    return static_cast<int>(Tasks.size()) - 1;
}

bool TTaskProperties::IsChecked(int AIndex) const
{
    return AIndex >= 0 && AIndex < Tasks.size() && Tasks[AIndex].Enabled;
}

void TTaskProperties::RemoveTask(int AIndex)
{
    if (AIndex >= 0 && AIndex < Tasks.size()) Tasks.removeAt(AIndex);
}

void SplitAccount(const QString& Account, QString& Domain, QString& User)
{
    const qsizetype slash = Account.indexOf(QLatin1Char('\\'));
    Domain = slash < 0 ? QString() : Account.left(slash);
    User = slash < 0 ? Account : Account.mid(slash + 1);
}
