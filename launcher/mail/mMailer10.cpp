/*
 * Sends one mail per call through a libcurl easy handle and turns libcurl's results and the SMTP
 * conversation into TSendError entries. Send validates host, port and addresses, builds the
 * message text and then calls Perform. Perform configures curl and routes its callbacks through a
 * TSendState that lives on Send's stack. The callbacks feed a TSmtpTranscript, emit the progress
 * signals and stop the transfer before MAIL FROM when the credentials were not accepted. After the
 * transfer, refused recipients and the most specific error text found are appended to FErrorList.
 * Send returns true only when that list stays empty.
 */
#include "mMailer10.h"

#include "launcher/LauncherTexts.h"
#include "SmtpLog.h"
#include "StoredPassword.h"
#include "base/SafeFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

const char* const NoSecureText = "Error creating SSL session.";
const char* const AuthFailedText = "Authentication Failed";

void GlobalInit()
{
    // libcurl's global init runs once per process, however many mailers are constructed.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool CurlHasTls()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL);
}

struct TCurlDeleter
{
    void operator()(CURL* C) const { curl_easy_cleanup(C); }
};
struct TSlistDeleter
{
    void operator()(curl_slist* L) const { curl_slist_free_all(L); }
};

// An empty Name yields an empty path, which makes the existence checks in Perform skip that file.
// An empty Path keeps Name as given.
QString FileIn(const QString& Path, const QString& Name)
{
    if (Name.isEmpty()) return {};
    return Path.isEmpty() ? Name : QDir(Path).filePath(Name);
}

// A host name or address literal; nothing that could change the URL around it.
bool IsValidHost(const QString& Host)
{
    if (Host.isEmpty()) return false;
    // Only letters, digits, '.', '-', ':' and '_' pass. "smtp.host" and "::1" are accepted, while
    // "smtp.host/x" or "a@b" are refused because they would change the URL's structure.
    for (const QChar c : Host)
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':' || c == u'_')) return false;
    return true;
}

} // namespace

int DefaultPort(TSecTransfer Mode)
{
    return Mode == stImplicit ? 465 : 25;
}

// Shared by Send and every libcurl callback of one transfer through the user-data pointers. Offset
// is the read position in Data, and the flags record what the callbacks saw.
struct TmMailer::TSendState
{
    TmMailer* Owner = nullptr;
    std::unique_ptr<TSmtpTranscript> Transcript;
    std::unique_ptr<TSmtpLogFile> Log;
    QByteArray Data;
    qsizetype Offset = 0;
    bool NeedAuth = false;
    bool AuthMissing = false;
    bool ConnectedSent = false;
    bool ProcessEvents = false;
};

TmMailer::TmMailer(QObject* Owner, const QString& CertPwd, const QString& Key, const QString& Cert,
                   const QString& Root, const QString& Path)
    : QObject(Owner), FCertPwd(CertPwd), FCertFile(FileIn(Path, Cert)), FKeyFile(FileIn(Path, Key)),
      FRootFile(FileIn(Path, Root))
{
    GlobalInit();
    FTLSAvail = CurlHasTls();
    FLogFileName = QDir(QDir::tempPath()).filePath(u"SmtpLog.txt"_s);
}

TmMailer::TmMailer(QObject* Owner) : TmMailer(Owner, {}, {}, {}, {}, {}) {}

TmMailer::~TmMailer()
{
    WipeString(FPassword);
    WipeString(FCertPwd);
}

QString TmMailer::About() const
{
    return u"TmMailer (libcurl "_s + QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version) + u')';
}

void TmMailer::SetPassword(const QString& Value)
{
    WipeString(FPassword);
    FPassword = Value;
}

void TmMailer::SetTimeouts(int ConnectSeconds, int ReplySeconds)
{
    // Values below one second are raised to 1, so 0 becomes 1.
    FConnectTimeout = qMax(1, ConnectSeconds);
    FReadTimeout = qMax(1, ReplySeconds);
}

void TmMailer::ClearBody()
{
    FMessage.Body.clear();
    FMessage.HTMLBody.clear();
}

void TmMailer::AddToBody(const QString& Text)
{
    FMessage.Body.append(Text);
}

void TmMailer::ClearExtraHeaders()
{
    FMessage.ExtraHeaders.clear();
}

void TmMailer::AddExtraHeader(const QString& Name, const QString& Value)
{
    // A case-insensitive match replaces only the value and keeps the earlier spelling of the name:
    // adding "x-mailer" after "X-Mailer" leaves "X-Mailer" with the new value.
    for (auto& [name, value] : FMessage.ExtraHeaders) {
        if (name.compare(Name, Qt::CaseInsensitive) == 0) {
            value = Value;
            return;
        }
    }
    FMessage.ExtraHeaders.append({Name, Value});
}

TMailMessage TmMailer::MessageToSend() const
{
    // FBCC is not part of FMessage, so BCC addresses reach only the RCPT list built in Perform,
    // never the built message text.
    return FMessage;
}

bool TmMailer::SaveToFile(const QString& FileName)
{
    auto message = BuildMessage(MessageToSend());
    if (!message) return false;
    // QSaveFile writes to a temporary file and replaces FileName only on commit. A short write or
    // failed flush cancels, leaving any existing file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(message.Value()) != message.Value().size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TmMailer::AddError(TSendErrorType Type, const QString& Text)
{
    FErrorList.append({Type, Text});
}

QString TmMailer::ErrorText() const
{
    QStringList texts;
    for (const auto& e : FErrorList) {
        if (e.ErrType == seFailedRecipient)
            texts.append(SafeFormat(TrL("Recipient refused: %s"), {e.ErrMsg}));
        else
            texts.append(e.ErrMsg);
    }
    return texts.join(u"; "_s);
}

void TmMailer::WriteLog(const QString& Kind, const QString& Text)
{
    if (!FLogging) return;
    // Opens the log file for each entry. It is used only before a transfer has its own
    // TSmtpLogFile.
    TSmtpLogFile(FLogFileName).Write(Kind, Text);
}

bool TmMailer::Send()
{
    FErrorList.clear();
    // Guards re-entry, since the event processing in the progress callback can let the user
    // interface start another Send.
    if (FSending) {
        AddError(seUnknown, TrL("A mail is already being sent."));
        return false;
    }
    // Fails before any connection when TLS is requested but libcurl was built without it.
    if (FSecureMode != stNone && !FTLSAvail) {
        AddError(seNoSecure, QString::fromLatin1(NoSecureText));
        WriteLog(u"Error"_s, QString::fromLatin1(NoSecureText) + u" (libcurl has no TLS)"_s);
        return false;
    }
    auto fail = [this](TSendErrorType Type, const QString& Text) {
        AddError(Type, Text);
        WriteLog(u"Error"_s, Text);
        return false;
    };
    if (!IsValidHost(FHost)) return fail(seSmtp, SafeFormat(TrL("Invalid SMTP server: \"%s\""), {FHost}));
    if (FPort < 1 || FPort > 65535) return fail(seSmtp, SafeFormat(TrL("Invalid SMTP port: %d"), {FPort}));
    // Addresses are checked in To, CC, BCC order, and the first invalid one ends the call. It is
    // reported by its name when the address is empty.
    const QList<TMailAddress> all = FMessage.Recipients + FMessage.CC + FBCC;
    if (all.isEmpty()) return fail(seSmtp, TrL("No recipient specified."));
    for (const auto& a : all)
        if (!IsValidMailAddress(a.Address))
            return fail(seFailedRecipient, a.Address.isEmpty() ? a.Name : a.Address);
    // An empty sender is allowed and is sent as the null reverse path "<>".
    if (!FMessage.From.Address.isEmpty() && !IsValidMailAddress(FMessage.From.Address))
        return fail(seSmtp, SafeFormat(TrL("Invalid sender address: \"%s\""), {FMessage.From.Address}));

    auto message = BuildMessage(MessageToSend());
    if (!message) return fail(seUnknown, message.Text());

    FSending = true;
    TSendState state;
    state.Owner = this;
    if (FLogging) state.Log = std::make_unique<TSmtpLogFile>(FLogFileName);
    TSmtpLogFile* log = state.Log.get();
    // The transcript writes through the raw pointer only when logging is on. Both live in state,
    // so the pointer stays valid for the whole transfer.
    state.Transcript = std::make_unique<TSmtpTranscript>([log](const QString& Kind, const QString& Text) {
        if (log) log->Write(Kind, Text);
    });
    state.Data = message.Value();
    // When no slot listens to Sending, the progress callback pumps the event loop itself.
    state.ProcessEvents = !isSignalConnected(QMetaMethod::fromSignal(&TmMailer::Sending));
    Q_EMIT BeginSend(state.Data.size());
    const bool ok = Perform(state.Data, state);
    // Errors go to the already open transfer log rather than through WriteLog.
    for (const auto& e : FErrorList) {
        if (log)
            log->Write(u"Error"_s, e.ErrType == seFailedRecipient
                                       ? SafeFormat(TrL("Recipient refused: %s"), {e.ErrMsg})
                                       : e.ErrMsg);
    }
    // Disconnected is paired with Connected: it is emitted only if a server reply was seen.
    if (state.ConnectedSent) Q_EMIT Disconnected();
    Q_EMIT EndSend();
    FSending = false;
    return ok && FErrorList.isEmpty();
}

bool TmMailer::Perform(const QByteArray& Data, TSendState& State)
{
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        AddError(seUnknown, TrL("Unknown or other error: Can not determine owner, other error, or the error "
                                "can not be revealed."));
        return false;
    }
    CURL* c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // IPv6 literals are bracketed, so "::1" becomes "[::1]".
    QString hostPart = FHost.contains(u':') ? u'[' + FHost + u']' : FHost;
    const QByteArray helo = QUrl::toPercentEncoding(FHeloName.isEmpty() ? u"localhost"_s : FHeloName);
    const QByteArray url = (FSecureMode == stImplicit ? "smtps://" : "smtp://") + hostPart.toUtf8() + ':' +
                           QByteArray::number(FPort) + '/' + helo;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Each send uses a fresh connection that is not kept for reuse.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FConnectTimeout));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(FReadTimeout));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");

    // TLS: the server's certificate and name are always checked, TLS 1.2 at least.
    const long useSsl = FSecureMode == stNone       ? CURLUSESSL_NONE
                        : FSecureMode == stExplicit ? CURLUSESSL_TRY
                                                    : CURLUSESSL_ALL;
    curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray rootFile, certFile, keyFile, keyPassword;
    if (!FRootFile.isEmpty() && QFileInfo(FRootFile).isFile()) {
        rootFile = QFile::encodeName(FRootFile);
        curl_easy_setopt(c, CURLOPT_CAINFO, rootFile.constData());
    }
    if (!FCertFile.isEmpty() && !FKeyFile.isEmpty() && QFileInfo(FCertFile).isFile() &&
        QFileInfo(FKeyFile).isFile()) {
        certFile = QFile::encodeName(FCertFile);
        keyFile = QFile::encodeName(FKeyFile);
        // A password callback, when set, takes precedence over the stored pass phrase. It is asked
        // only when both the certificate and key files exist.
        keyPassword = (FGetSSLPassword ? FGetSSLPassword() : FCertPwd).toUtf8();
        curl_easy_setopt(c, CURLOPT_SSLCERT, certFile.constData());
        curl_easy_setopt(c, CURLOPT_SSLKEY, keyFile.constData());
        if (!keyPassword.isEmpty()) curl_easy_setopt(c, CURLOPT_KEYPASSWD, keyPassword.constData());
    }

    QByteArray user = FUserId.toUtf8();
    QByteArray password = FPassword.toUtf8();
    // Authentication is configured only when both user and password are non-empty. Otherwise the
    // mail is sent without AUTH.
    State.NeedAuth = !user.isEmpty() && !password.isEmpty();
    if (State.NeedAuth) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // Only the mechanisms we mean; CRAM-SHA1 does not exist in libcurl.
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN");
    }

    const QByteArray from = '<' + FMessage.From.Address.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, TSlistDeleter> recipients;
    QStringList seen;
    // Duplicates are dropped case-insensitively in To, CC, BCC order: "A@x" in To and "a@x" in BCC
    // give one RCPT.
    for (const auto& a : FMessage.Recipients + FMessage.CC + FBCC) {
        if (seen.contains(a.Address, Qt::CaseInsensitive)) continue;
        seen.append(a.Address);
        const QByteArray r = '<' + a.Address.toUtf8() + '>';
        // Ownership of the growing list stays with the unique_ptr across appends. The list must
        // outlive curl_easy_perform and is freed when Perform returns.
        recipients.reset(curl_slist_append(recipients.release(), r.constData()));
    }
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
#if LIBCURL_VERSION_NUM >= 0x080200
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLOWFAILS, FContinueOnFailedRecipient ? 1L : 0L);
#else
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, FContinueOnFailedRecipient ? 1L : 0L);
#endif

    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(Data.size()));
    curl_easy_setopt(c, CURLOPT_READDATA, &State);
    curl_easy_setopt(
        c, CURLOPT_READFUNCTION, +[](char* Buffer, size_t Size, size_t Count, void* User) -> size_t {
            auto* s = static_cast<TSendState*>(User);
            // Copies as much as the buffer holds. With 100 bytes of data, Offset 80 and a 64-byte
            // buffer, 20 bytes are copied. The next call returns 0, which ends the upload.
            const size_t n = qMin<size_t>(Size * Count, static_cast<size_t>(s->Data.size() - s->Offset));
            memcpy(Buffer, s->Data.constData() + s->Offset, n);
            s->Offset += static_cast<qsizetype>(n);
            return n;
        });
    // Replies to a command without a mail (libcurl's HELP) are not ours to print.
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION,
        +[](char*, size_t Size, size_t Count, void*) -> size_t { return Size * Count; });

    // Verbose mode is what makes libcurl pass the conversation to the debug callback below.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &State);
    curl_easy_setopt(
        c, CURLOPT_DEBUGFUNCTION, +[](CURL*, curl_infotype Type, char* Data, size_t Size, void* User) -> int {
            auto* s = static_cast<TSendState*>(User);
            const QByteArrayView bytes(Data, static_cast<qsizetype>(Size));
            switch (Type) {
            case CURLINFO_TEXT:
                s->Transcript->Feed(TSmtpTraffic::Status, bytes);
                break;
            case CURLINFO_HEADER_IN:
                // The first received reply counts as the connection and emits Connected exactly
                // once.
                if (!s->ConnectedSent) {
                    s->ConnectedSent = true;
                    Q_EMIT s->Owner->Connected();
                }
                s->Transcript->Feed(TSmtpTraffic::Received, bytes);
                break;
            case CURLINFO_HEADER_OUT:
                s->Transcript->Feed(TSmtpTraffic::Sent, bytes);
                break;
            case CURLINFO_DATA_OUT:
                s->Transcript->Feed(TSmtpTraffic::Data, bytes);
                break;
            default:
                break;
            }
            return 0;
        });
    // Runs after the authentication and before MAIL FROM: credentials that were not accepted
    // (a server that offers no AUTH at all) never lead to an unauthenticated mail.
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &State);
    curl_easy_setopt(
        c, CURLOPT_PREREQFUNCTION, +[](void* User, char*, char*, int, int) -> int {
            auto* s = static_cast<TSendState*>(User);
            if (s->NeedAuth && !s->Transcript->Authenticated()) {
                s->AuthMissing = true;
                return CURL_PREREQFUNC_ABORT;
            }
            return CURL_PREREQFUNC_OK;
        });
    // Progress reporting must be switched on for the transfer-info callback to be called at all.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &State);
    curl_easy_setopt(
        c, CURLOPT_XFERINFOFUNCTION,
        +[](void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t Sent) -> int {
            auto* s = static_cast<TSendState*>(User);
            // Sent is the number of bytes uploaded so far.
            Q_EMIT s->Owner->Sending(static_cast<qint64>(Sent));
            if (s->ProcessEvents) QCoreApplication::processEvents();
            return 0;
        });

    const CURLcode code = curl_easy_perform(c);
    // The UTF-8 copies of the secrets are wiped as soon as libcurl no longer needs them. The
    // handle is freed before the reply is analysed.
    WipeBytes(password);
    WipeBytes(keyPassword);
    curl.reset();

    const TSmtpTranscript& t = *State.Transcript;
    // Refused recipients are recorded even when the transfer succeeded, for example when failed
    // recipients are allowed. Send then returns false because FErrorList is not empty.
    for (const auto& [address, reply] : t.RefusedRecipients())
        AddError(seFailedRecipient, address.isEmpty() ? reply : address);
    if (code == CURLE_OK) return true;

    QString text;
    const QString reply = t.FirstErrorReply();
    // The CRAM-SHA1-only case is checked first. An abort by the prerequisite callback, or a server
    // listing no mechanisms, reads as "offers no authentication". Otherwise the server's first
    // error reply is appended.
    if (State.AuthMissing || code == CURLE_LOGIN_DENIED) {
        const QStringList& mechs = t.AuthMechanisms();
        if (mechs.size() == 1 && mechs.first() == u"CRAM-SHA1"_s)
            text = QString::fromLatin1(AuthFailedText) + u": "_s +
                   TrL("the server offers only CRAM-SHA1, which is not supported");
        else if (State.AuthMissing || mechs.isEmpty())
            text = QString::fromLatin1(AuthFailedText) + u": "_s + TrL("the server offers no authentication");
        else
            text = QString::fromLatin1(AuthFailedText) + (reply.isEmpty() ? QString() : u": "_s + reply);
    } else if (code == CURLE_USE_SSL_FAILED) {
        text = QString::fromLatin1(NoSecureText) + u' ' + QString::fromUtf8(errorBuffer).trimmed();
    } else if (!reply.isEmpty() && t.RefusedRecipients().isEmpty()) {
        text = reply;
    } else if (t.RefusedRecipients().isEmpty() || code != CURLE_SEND_ERROR) {
        text = QString::fromUtf8(errorBuffer).trimmed();
        if (text.isEmpty()) text = QString::fromUtf8(curl_easy_strerror(code));
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
            code == CURLE_SSL_CACERT_BADFILE)
            text = QString::fromLatin1(NoSecureText) + u' ' + text;
    }
    if (!text.isEmpty()) AddError(seSmtp, text);
    // Guarantees at least one entry whenever Perform returns false.
    if (FErrorList.isEmpty()) AddError(seSmtp, QString::fromUtf8(curl_easy_strerror(code)));
    return false;
}
