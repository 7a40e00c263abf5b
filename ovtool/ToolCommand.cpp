#include "ToolCommand.h"

#include "base/SafeFormat.h"

using namespace Qt::StringLiterals;

namespace {

// Every option of ovtool begins with "--"; an argument with a single "-" is a value ("-1", a file
// named "-x"), which QCommandLineParser would read as short options. It is marked on the way in and
// unmarked on the way out.
constexpr QChar DashMark(0xE000);

QString Mark(const QString& Arg)
{
    const bool singleDash = Arg.size() > 1 && Arg.startsWith(u'-') && !Arg.startsWith(u"--"_s);
    return singleDash ? DashMark + Arg : Arg;
}

QString Unmark(const QString& Arg)
{
    return Arg.startsWith(DashMark) && Arg.size() > 1 && Arg.at(1) == u'-' ? Arg.mid(1) : Arg;
}

QStringList Unmark(const QStringList& Args)
{
    QStringList out;
    for (const QString& a : Args)
        out.append(Unmark(a));
    return out;
}

// A parser that knows the command's options, "--help" and its arguments.
void Declare(QCommandLineParser& Parser, const TToolCommand& Command)
{
    if (Command.OptionsBeforeArguments)
        Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    Parser.setApplicationDescription(QString::fromUtf8(Command.Description));
    for (const TToolOption& o : Command.Options)
        Parser.addOption(
            o.ValueName ? QCommandLineOption(QString::fromLatin1(o.Name), QString::fromUtf8(o.Description),
                                             QString::fromLatin1(o.ValueName))
                        : QCommandLineOption(QString::fromLatin1(o.Name), QString::fromUtf8(o.Description)));
    Parser.addOption(QCommandLineOption(u"help"_s, u"this help"_s));
    for (const TToolArgument& a : Command.Arguments)
        Parser.addPositionalArgument(QString::fromLatin1(a.Name), QString::fromUtf8(a.Description));
}

} // namespace

QString TToolCommand::UsageText() const
{
    QString text;
    for (const QString& line : QString::fromUtf8(Usage).split(u'\n'))
        text += u"  ovtool "_s + line + u'\n';
    return text;
}

QString TToolCommand::HelpText() const
{
    QCommandLineParser parser;
    Declare(parser, *this);
    // Qt's first line names the program with "[options]"; the forms of the command say more
    const QString qtHelp = parser.helpText();
    return u"usage:\n"_s + UsageText() + qtHelp.mid(qtHelp.indexOf(u'\n') + 1);
}

TToolArgs::TToolArgs(const TToolCommand& Command, const QStringList& Args)
{
    Declare(FParser, Command);
    QStringList marked{u"ovtool"_s};
    for (const QString& a : Args)
        marked.append(Mark(a));
    if (!FParser.parse(marked)) {
        const QStringList unknown = FParser.unknownOptionNames();
        throw EUsageError(unknown.isEmpty() ? FParser.errorText()
                                            : SafeFormat(u"unknown option \"--%s\""_s, {unknown.first()}));
    }
    FPositional = Unmark(FParser.positionalArguments());
}

bool TToolArgs::IsSet(const char* Option) const
{
    return FParser.isSet(QString::fromLatin1(Option));
}

QString TToolArgs::Value(const char* Option) const
{
    return Unmark(FParser.value(QString::fromLatin1(Option)));
}

QStringList TToolArgs::Values(const char* Option) const
{
    return Unmark(FParser.values(QString::fromLatin1(Option)));
}
