/*
 * Lets a local account use the caller's X display. It opens an xcb connection and checks that the
 * connection runs over a Unix-domain socket. It then inserts a server-interpreted "localuser"
 * entry into the server's host list with a checked ChangeHosts request. Every failure becomes a
 * translated text through Refused. The unique_ptr deleter disconnects on every return path.
 */
#include "DisplayAccess.h"

#include "MessageCatalog.h"
#include "SysErrors.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

TError Refused(int Code, const QByteArray& Account, const QString& Display, const QString& Reason)
{
    return TError{Code, Tr("The user account %1 cannot be given access to the X display %2: %3")
                            .arg(QString::fromLocal8Bit(Account), Display, Reason)};
}

struct TConnectionDeleter
{
    void operator()(xcb_connection_t* C) const { xcb_disconnect(C); }
};

} // namespace

TStatus GrantDisplayAccess(const QByteArray& Account, const QString& Display, const QString& WaylandDisplay)
{
    // Without DISPLAY there is no X server to admit the account to, so only a lone Wayland display
    // counts as a failure.
    if (Display.isEmpty()) {
        if (WaylandDisplay.isEmpty()) return {};
        return TError{ErrNotSupported,
                      Tr("A program under the user account %1 cannot open windows on the Wayland display %2: "
                         "a Wayland display is reachable for the session's own user only, and there is no "
                         "X server (XWayland, DISPLAY) to admit the account to")
                          .arg(QString::fromLocal8Bit(Account), WaylandDisplay)};
    }
    // xcb_connect returns a connection object even when it fails and reports the failure through
    // xcb_connection_has_error, so the deleter runs on that object too.
    std::unique_ptr<xcb_connection_t, TConnectionDeleter> conn(
        xcb_connect(Display.toLocal8Bit().constData(), nullptr));
    if (xcb_connection_has_error(conn.get()))
        return Refused(ErrNotSupported, Account, Display, Tr("the display cannot be opened"));

    // The server knows the account of a client only on a local socket.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // A TCP connection gives AF_INET or AF_INET6 here, and a failing getsockname is treated the
    // same as a non-local socket.
    if (::getsockname(xcb_get_file_descriptor(conn.get()), reinterpret_cast<sockaddr*>(&address), &length) !=
            0 ||
        address.ss_family != AF_UNIX)
        return Refused(ErrNotSupported, Account, Display,
                       Tr("it is not an X server on this machine, so it cannot tell the account's programs "
                          "from others"));

    // A server-interpreted address is its type and its value separated by one NUL byte: for
    // account "bob" that is "localuser", NUL, "bob", 9 + 1 + 3 = 13 bytes.
    const QByteArray entry = QByteArray("localuser") + '\0' + Account;
    const xcb_void_cookie_t request = xcb_change_hosts_checked(
        conn.get(), XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED, static_cast<uint16_t>(entry.size()),
        reinterpret_cast<const uint8_t*>(entry.constData()));
    // xcb_request_check waits for the server's answer to this one request, so a refusal is known
    // before returning; the error reply is malloc'd by xcb and must be freed, so the code is read
    // first.
    if (xcb_generic_error_t* error = xcb_request_check(conn.get(), request)) {
        const int code = error->error_code;
        std::free(error);
        return Refused(ErrAccessDenied, Account, Display,
                       code == XCB_ACCESS ? Tr("the X server does not let this program change its host list")
                                          : Tr("the X server refused the host entry (X error %1)").arg(code));
    }
    // A missing error reply alone does not show that the request arrived, so the connection's
    // state is checked as well.
    if (xcb_connection_has_error(conn.get()))
        return Refused(ErrNotSupported, Account, Display, Tr("the connection to the X server broke off"));
    return {};
}

} // namespace Platform
