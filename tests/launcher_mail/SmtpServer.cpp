/*
 * Runs the Python test SMTP server as a child process for one test. The constructor starts it on a
 * fresh temporary folder and waits for one "READY " line on stdout that carries a JSON map of
 * listener names to ports. Any failure goes into FError and leaves FReady false. Port and
 * CertFolder read that folder and map, and Received reads mails the server spooled as .json/.eml
 * pairs. The destructor ends the process with terminate, then kill.
 */
#include "SmtpServer.h"

#include "fixtures/PeerTools.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

TSmtpServer::TSmtpServer()
{
    const QString script =
        qEnvironmentVariable("OV_SOURCE_DIR") + QStringLiteral("/tests/fixtures/smtp_test_server.py");
    EndWithTestProcess(FProcess);
    // Separate channels keep stderr out of the READY line read from stdout, while still leaving
    // stderr available for the error text.
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   {script, QStringLiteral("--dir"), FDir.path(), QStringLiteral("--max-seconds"),
                    QStringLiteral("600")});
    if (!FProcess.waitForStarted(30000)) {
        FError = QStringLiteral("the test SMTP server did not start: ") + FProcess.errorString();
        return;
    }
    // Waits for the READY line, or for the server's end.
    while (!FProcess.canReadLine()) {
        if (!FProcess.waitForReadyRead(60000)) {
            FError = QStringLiteral("the test SMTP server gave no READY line: ") +
                     QString::fromUtf8(FProcess.readAllStandardError());
            return;
        }
    }
    const QByteArray line = FProcess.readLine().trimmed();
    if (!line.startsWith("READY ")) {
        FError = QString::fromUtf8(line);
        return;
    }
    // mid(6) drops "READY ". Text that does not parse as a non-empty JSON object leaves FReady
    // false.
    FPorts = QJsonDocument::fromJson(line.mid(6)).object();
    FReady = !FPorts.isEmpty();
}

TSmtpServer::~TSmtpServer()
{
    if (FProcess.state() != QProcess::NotRunning) {
        // Asks the process to end first and kills it only if it has not finished within 30 s.
        FProcess.terminate();
        if (!FProcess.waitForFinished(30000)) {
            FProcess.kill();
            FProcess.waitForFinished(30000);
        }
    }
}

int TSmtpServer::Port(const char* Listener) const
{
    return FPorts.value(QString::fromLatin1(Listener)).toInt();
}

QString TSmtpServer::CertFolder() const
{
    return FDir.filePath(QStringLiteral("certs"));
}

QList<TSmtpServer::TReceived> TSmtpServer::Received() const
{
    QList<TReceived> list;
    const QDir spool(FDir.filePath(QStringLiteral("spool")));
    // Sorted by name, so the list follows the spool file names. A .json file without its matching
    // .eml, or one that cannot be opened, is skipped.
    for (const QString& name : spool.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile meta(spool.filePath(name));
        // chopped(5) strips ".json" to find the message file of the same stem.
        QFile eml(spool.filePath(name.chopped(5) + QStringLiteral(".eml")));
        if (!meta.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly)) continue;
        list.append({QJsonDocument::fromJson(meta.readAll()).object(), eml.readAll()});
    }
    return list;
}
