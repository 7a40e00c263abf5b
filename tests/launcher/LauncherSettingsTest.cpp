#include "launcher/LauncherSettings.h"
#include "launcher/mail/StoredPassword.h"

#include "fixtures/TestFiles.h"

#include "base/IniFileUtils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString S(const char* Text)
{
    return QString::fromUtf8(Text);
}

TEST(LauncherSettings, RoundTripKeepsEveryKeyTicksMissingFilesAndOtherSections)
{
    TTestDir dir;
    const QString present = dir.Write(S("tasks/Daily.buj"), "[Global]\n");
    const QString missing = dir.Path(S("media/usb/Weekly.buj")); // a medium not mounted yet
    const QString ini = dir.Path(S("OvLauncher.ini"));
    // what other parts of the program keep in the file
    dir.Write(S("OvLauncher.ini"),
              Utf16LEWithMark(S("[Mail]\r\nSMTP=mail.example.org\r\n[Global]\r\nOld=1\r\n")));

    TLauncherSettings s;
    s.Config.Top = 10;
    s.Config.Left = 20;
    s.Config.Height = 300;
    s.Config.Width = 400;
    s.Config.LastTask = S("Night");
    s.Config.LastDir = dir.Path(S("tasks"));
    TTaskProperties g(S("Night"));
    g.User = S("DOMAIN\\backup");
    g.Pwd = S("s3cret pass");
    g.PwdPrompt = false;
    g.AltLogDir = S("/var/log/orvanta");
    g.NoSplash = true;
    g.PlaySound = true;
    g.ParProc = true;
    g.RunAs = true;
    g.StartDelay = 30;
    g.Delay = 9;
    g.Status = swShowOnErrors;
    g.AddTask(present, true);
    g.AddTask(missing, false);
    g.AddTask(S("/tmp/with blank.buj"), true);
    s.Groups = {g, TTaskProperties(S("Empty"))};

    ASSERT_TRUE(WriteLauncherSettings(ini, s, S("OvLauncher"), S("6.4.0.1")).Ok());

    const TLauncherSettings r = ReadLauncherSettings(ini);
    EXPECT_EQ(r.Config.Top, 10);
    EXPECT_EQ(r.Config.Width, 400);
    EXPECT_EQ(r.Config.LastTask, S("Night"));
    EXPECT_EQ(r.Config.LastDir, s.Config.LastDir);
    ASSERT_EQ(r.Groups.size(), 2);
    TTaskProperties expected = g;
    expected.Index = 0;
    EXPECT_EQ(r.Groups[0], expected);
    EXPECT_EQ(r.Groups[1].Desc, S("Empty"));
    EXPECT_FALSE(r.Groups[1].PlaySound); // written as it was

    const auto file = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(file->ReadString(S("Task00"), S("TaskFile01"), QString()), QLatin1Char('#') + missing);
    EXPECT_EQ(file->ReadString(S("Mail"), S("SMTP"), QString()), S("mail.example.org"));
    EXPECT_FALSE(file->SectionExists(S("Global")));
    EXPECT_EQ(file->ReadString(S("Unicode"), S("Program"), QString()), S("OvLauncher"));
    // the password is never in the file in clear text
    EXPECT_FALSE(file->ToText().contains(S("s3cret")));
    EXPECT_EQ(DecodeStoredPassword(file->ReadString(S("Task00"), S("Password"), QString())),
              S("s3cret pass"));
}

TEST(LauncherSettings, DefaultsOfMissingKeysAndSectionsAndDamagedCounts)
{
    TTestDir dir;
    const QString task = dir.Write(S("a.buj"), "[Global]\n");
    const QString ini = dir.Write(
        S("OvLauncher.ini"),
        Utf16LEWithMark(S("[Config]\r\nTaskCount=2\r\nLastTask=Zeta\r\n[Task00]\r\nCount=99\r\nTaskFile00=") +
                        task + S("\r\nTaskFile01=\r\nTaskFile02=#") + task + S("\r\nStatusWindow=17\r\n")));
    const TLauncherSettings r = ReadLauncherSettings(ini);
    ASSERT_EQ(r.Groups.size(), 2);
    const TTaskProperties& first = r.Groups[0];
    EXPECT_EQ(first.Desc, S("Task00"));
    EXPECT_TRUE(first.PlaySound); // a group read without the key plays its sounds
    EXPECT_TRUE(first.PwdPrompt);
    EXPECT_EQ(first.Delay, 5);
    EXPECT_EQ(first.Status, swCloseAutomatically);
    ASSERT_EQ(first.Tasks.size(), 2); // the empty entry is skipped
    EXPECT_TRUE(first.Tasks[0].Enabled);
    EXPECT_FALSE(first.Tasks[1].Enabled);
    EXPECT_EQ(first.Tasks[1].FileName, task);
    // the section that is missing gives a group with the defaults, named like the section
    EXPECT_EQ(r.Groups[1].Desc, S("Task01"));
    EXPECT_TRUE(r.Groups[1].Tasks.isEmpty());

    // a group named on the command line replaces LastTask
    EXPECT_EQ(ReadLauncherSettings(ini).Config.LastTask, S("Zeta"));
    EXPECT_EQ(ReadLauncherSettings(ini, S("Daily")).Config.LastTask, S("Daily"));

    // a count far above what the file holds costs nothing
    const QString damaged =
        dir.Write(S("damaged.ini"), Utf16LEWithMark(S("[Config]\r\nTaskCount=2000000000\r\n[Task00]\r\n")));
    EXPECT_LE(ReadLauncherSettings(damaged).Groups.size(), 2);
    // no file: no groups
    EXPECT_TRUE(ReadLauncherSettings(dir.Path(S("none.ini"))).Groups.isEmpty());
}

TEST(LauncherSettings, HundredAndOneGroupsAndAFileThatCannotBeWritten)
{
    TTestDir dir;
    TLauncherSettings s;
    for (int i = 0; i < 101; ++i)
        s.Groups.append(TTaskProperties(u"G%1"_s.arg(i)));
    s.Groups[7].Desc.clear(); // an empty name is stored as the section's name
    const QString ini = dir.Path(S("OvLauncher.ini"));
    ASSERT_TRUE(WriteLauncherSettings(ini, s, S("OvLauncher"), S("1")).Ok());
    const auto file = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(file->ReadString(S("Task100"), S("Description"), QString()), S("G100"));
    EXPECT_EQ(file->ReadString(S("Task99"), S("Description"), QString()), S("G99"));
    EXPECT_EQ(file->ReadString(S("Task07"), S("Description"), QString()), S("Task07"));
    EXPECT_EQ(ReadLauncherSettings(ini).Groups.size(), 101);

    // fewer groups later: the count says how many there are
    s.Groups.resize(1);
    ASSERT_TRUE(WriteLauncherSettings(ini, s, S("OvLauncher"), S("1")).Ok());
    EXPECT_EQ(ReadLauncherSettings(ini).Groups.size(), 1);

    // below a plain file nothing can be written; the error names the file and the old file stays
    const QString blocked = dir.Write(S("plain"), "x") + S("/OvLauncher.ini");
    const TStatus st = WriteLauncherSettings(blocked, s, S("OvLauncher"), S("1"));
    ASSERT_FALSE(st.Ok());
    EXPECT_TRUE(st.Text().contains(blocked)) << st.Text().toStdString();
}

} // namespace
