#include "RunAs.h"

#include "DisplayAccess.h"
#include "MessageCatalog.h"
#include "SysErrors.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

extern char** environ;

namespace Platform {

namespace {

QString WithCode(const QString& Text, int Code)
{
    // For code 13 the suffix is " (0x0000000d)"; the cast to uint makes a negative code print as 8
    // hex digits rather than with a minus sign.
    return Text + u" (0x%1)"_s.arg(static_cast<uint>(Code), 8, 16, QLatin1Char('0'));
}

TError StartError(int Code)
{
    return TError{Code, WithCode(SysErrorMessage(Code), Code)};
}

TError PamError(pam_handle_t* Handle, int Result)
{
    // Adding the base keeps PAM results apart from the system codes that StartError puts in the
    // same Code field.
    const int code = RunAsPamErrorBase + Result;
    return TError{code, WithCode(QString::fromLocal8Bit(::pam_strerror(Handle, Result)), code)};
}

// Answers every question of the authentication with the password; notices are dropped.
int Converse(int Count, const pam_message** Messages, pam_response** Responses, void* Data)
{
    // PAM takes ownership of an array of Count responses allocated with the C allocator; zero or
    // fewer messages count as a conversation error.
    if (Count <= 0) return PAM_CONV_ERR;
    auto* responses =
        static_cast<pam_response*>(std::calloc(static_cast<size_t>(Count), sizeof(pam_response)));
    if (!responses) return PAM_BUF_ERR;
    const auto* password = static_cast<const QByteArray*>(Data);
    for (int i = 0; i < Count; ++i) {
        const int style = Messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) {
            responses[i].resp = ::strdup(password->constData());
            if (!responses[i].resp) {
                // When a copy fails, the strings made so far and the array are freed here, because
                // PAM receives nothing it could free.
                for (int j = 0; j < i; ++j)
                    std::free(responses[j].resp);
                std::free(responses);
                return PAM_BUF_ERR;
            }
        }
    }
    *Responses = responses;
    return PAM_SUCCESS;
}

// Ends the PAM transaction when it goes out of scope. The credentials established for a started
// child stay with it.
class TPamSession
{
public:
    ~TPamSession()
    {
        // The last result is passed so PAM modules learn how the transaction ended, which is why
        // each step below stores its result in Result.
        if (Handle) ::pam_end(Handle, Result);
    }
    pam_handle_t* Handle = nullptr;
    int Result = PAM_SUCCESS;
};

struct TAccount
{
    QByteArray Name;
    uid_t Uid;
    gid_t Gid;
    QByteArray Home;
    QByteArray Shell;
};

bool LookUpAccount(const QByteArray& Name, TAccount& Account)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1), in which case 16384 bytes is the first try; each ERANGE
    // doubles the buffer until the entry fits.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwnam_r(Name.constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found) return false;
    Account = TAccount{QByteArray(found->pw_name), found->pw_uid, found->pw_gid, QByteArray(found->pw_dir),
                       QByteArray(found->pw_shell)};
    return true;
}

std::vector<unsigned> AccountGroups(const TAccount& Account)
{
    // When the buffer is too small, getgrouplist returns -1 and sets count to the size it needs;
    // the loop grows the buffer to that size plus 32 and retries, and the result is cut to the
    // count actually filled.
    int count = 32;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    while (::getgrouplist(Account.Name.constData(), Account.Gid, groups.data(), &count) < 0)
        groups.resize(static_cast<size_t>(count) + 32), count = static_cast<int>(groups.size());
    return std::vector<unsigned>(groups.begin(), groups.begin() + count);
}

// The caller's environment as "su" without "-" leaves it: the account's own name, home and shell,
// PAM's variables, and none of the caller's per-user folders and session bus, which belong to the
// caller. The session's Wayland display is unreachable for the account, so its programs use the X
// display.
QList<QByteArray> AccountEnvironment(const TAccount& Account, pam_handle_t* Handle)
{
    static const QSet<QByteArray> dropped{"HOME",
                                          "USER",
                                          "LOGNAME",
                                          "SHELL",
                                          "MAIL",
                                          "XDG_CONFIG_HOME",
                                          "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME",
                                          "XDG_STATE_HOME",
                                          "XDG_RUNTIME_DIR",
                                          "DBUS_SESSION_BUS_ADDRESS",
                                          "XAUTHORITY",
                                          "WAYLAND_DISPLAY"};
    QList<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!dropped.contains(entry.left(entry.indexOf('=')))) env.append(entry);
    }
    // The account's values are added after the filtered entries of the caller, so HOME, USER,
    // LOGNAME and SHELL each appear once; an empty login shell becomes /bin/sh.
    env.append("HOME=" + Account.Home);
    env.append("USER=" + Account.Name);
    env.append("LOGNAME=" + Account.Name);
    env.append("SHELL=" + (Account.Shell.isEmpty() ? QByteArray("/bin/sh") : Account.Shell));
    // PAM's variables are added last, after the account's own. The caller frees each string of the
    // list and then the list itself.
    if (char** list = ::pam_getenvlist(Handle)) {
        for (char** e = list; *e; ++e) {
            env.append(QByteArray(*e));
            std::free(*e);
        }
        std::free(list);
    }
    return env;
}

} // namespace

TStatus StartProcessAsUser(TChildProcess& Process, const QString& Program, const QStringList& Args,
                           const QString& User, const QString& Domain, const QString& Password)
{
    // An empty User skips PAM entirely; the error of the plain start is rebuilt so that its text
    // carries the same code suffix.
    if (User.isEmpty()) {
        if (const TStatus s = Process.Start(Program, Args); !s) return StartError(s.Code());
        return {};
    }

    // A domain account is known to the system as DOMAIN\user (winbind's form) where it exists.
    TAccount account;
    QByteArray name = User.toLocal8Bit();
    if (!Domain.isEmpty()) {
        const QByteArray qualified = Domain.toLocal8Bit() + '\\' + name;
        if (LookUpAccount(qualified, account)) name = qualified;
    }
    const bool known = LookUpAccount(name, account);
    // An account not found here passes this check, so PAM can still find it through a directory;
    // for such an account, a caller without root fails later, at the setuid calls in the child.
    if (known && account.Uid != ::geteuid() && ::geteuid() != 0) {
        return TError{ErrAccessDenied,
                      WithCode(TranslateText("units", "Starting a program under another user account needs "
                                                      "administrator rights (root)"),
                               ErrAccessDenied)};
    }

    // PAM gets the address of this local copy as conversation data, so the copy must outlive every
    // call that may prompt; it is zeroed as soon as the authentication and account checks are
    // done.
    QByteArray password = Password.toUtf8();
    const pam_conv conversation{Converse, &password};
    TPamSession pam;
    pam.Result = ::pam_start(RunAsPamService, name.constData(), &conversation, &pam.Handle);
    if (pam.Result != PAM_SUCCESS) return PamError(pam.Handle, pam.Result);
    // With PAM_DISALLOW_NULL_AUTHTOK an account with an empty password fails instead of passing
    // without one.
    pam.Result = ::pam_authenticate(pam.Handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (pam.Result == PAM_SUCCESS) pam.Result = ::pam_acct_mgmt(pam.Handle, PAM_DISALLOW_NULL_AUTHTOK);
    password.fill('\0');
    if (pam.Result != PAM_SUCCESS) return PamError(pam.Handle, pam.Result);
    // PAM may know accounts the look-up above did not see before (a directory service).
    if (!known && !LookUpAccount(name, account)) {
        pam.Result = PAM_USER_UNKNOWN;
        return PamError(pam.Handle, pam.Result);
    }

    // Covers a user who names their own account: the password was still checked, but no display
    // grant, credentials or identity switch follow.
    if (account.Uid == ::geteuid()) {
        // the caller's own account: nothing to switch
        if (const TStatus s = Process.Start(Program, Args); !s) return StartError(s.Code());
        return {};
    }
    // Without this the program could not open a window on the caller's display.
    if (const TStatus display = GrantDisplayAccess(account.Name, qEnvironmentVariable("DISPLAY"),
                                                   qEnvironmentVariable("WAYLAND_DISPLAY"));
        !display)
        return TError{display.Code(), WithCode(display.Text(), display.Code())};
    pam.Result = ::pam_setcred(pam.Handle, PAM_ESTABLISH_CRED);
    if (pam.Result != PAM_SUCCESS) return PamError(pam.Handle, pam.Result);

    TChildIdentity identity;
    identity.Uid = account.Uid;
    identity.Gid = account.Gid;
    identity.Groups = AccountGroups(account);
    identity.Home = account.Home;
    // Built after pam_setcred, so the list holds the PAM variables present at that point.
    identity.Environment = AccountEnvironment(account, pam.Handle);
    if (const TStatus s = Process.StartAs(Program, Args, identity); !s) return StartError(s.Code());
    return {};
}

} // namespace Platform
