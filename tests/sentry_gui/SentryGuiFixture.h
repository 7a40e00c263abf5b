#pragma once
// What OvSentry's window tests share: a private home with its XDG folders and registry files, a
// monitored folder, a destination and task files, and a script that answers modal dialogs.

#include "fixtures/TestFiles.h"

#include "ui/DialogHook.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QDialog;
struct TSentryPaths;

using TKeys = std::map<QString, QString>;

QString S(const char* Text);

class SentryHome : public testing::Test
{
protected:
    SentryHome();

    // A task file with the given sources (sections Dir000, Dir001, ...) and destination.
    QString WriteTask(const QString& Name, const QStringList& Sources, const QString& Destination,
                      const TKeys& GlobalKeys = {}) const;
    TSentryPaths Paths() const;
    // The names of the files below Folder, relative to it, sorted.
    static QStringList FilesBelow(const QString& Folder);

    TTestDir Dir;
    QString Home, Config, SrcDir, DestDir, IniName;

private:
    std::unique_ptr<TScopedEnv> FHome, FConfig, FData, FRegUser, FRegMachine;
};

// Answers the modal dialogs the code under test opens, one step per dialog, in order; records the
// text of every message window. A dialog without a step left fails the test and is cancelled.
class TDialogScript
{
public:
    TDialogScript();
    TDialogScript& Then(std::function<void(QDialog&)> Step);
    // Steps: choose a file in a file dialog; press a button of a message window ("btnYes", ...);
    // choose a line of a list selection; cancel.
    TDialogScript& ChooseFile(const QString& FileName);
    TDialogScript& Press(const char* Button);
    TDialogScript& ChooseLine(int Index);
    TDialogScript& Cancel();
    bool Done() const { return FSteps.empty(); }

    QStringList Messages;

private:
    std::deque<std::function<void(QDialog&)>> FSteps;
    TScopedDialogHook FHook;
};
