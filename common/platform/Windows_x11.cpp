/*
 * Lists the titled top-level application windows of an X display and ends processes in the
 * desktop's way. TX11 wraps one XCB connection with an atom cache and property readers.
 * ListAppWindows uses it to gather candidate windows, either from a running window manager's
 * _NET_CLIENT_LIST or from the root's viewable children. It then filters the candidates by owner
 * and window type and attaches each one's title and pid. EndProcesses opens a pidfd for each pid,
 * sends SIGTERM, waits through WaitForEnd, then sends SIGKILL to what remains and reports every
 * step through the callback. ProcessName and ParentProcessId read /proc.
 */
#include "Windows.h"

#include "MessageCatalog.h"
#include "SysErrors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {
namespace {

// Looks up MsgId in the "units" message catalogue.
QString Tr(const char* MsgId)
{
    return TranslateText("units", MsgId);
}

// Lets a unique_ptr own the connection. xcb_connect returns a connection object even when it
// fails, and that object is released the same way.
struct TConnectionDeleter
{
    void operator()(xcb_connection_t* C) const { xcb_disconnect(C); }
};

// A thin helper over one connection that it does not own, with an atom cache. Its methods send a
// request and block on each reply in turn.
class TX11
{
public:
    explicit TX11(xcb_connection_t* C) : C(C) {}

    // Interns with only_if_exists 0, so a missing atom is created. The result is cached per name,
    // including XCB_ATOM_NONE after a failed reply, and is never asked for again.
    xcb_atom_t Atom(const char* Name)
    {
        auto it = FAtoms.find(QByteArray(Name));
        if (it != FAtoms.end()) return it.value();
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(strlen(Name)), Name),
                                  nullptr),
            &free);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        FAtoms.insert(QByteArray(Name), atom);
        return atom;
    }

    // The property's bytes (up to 4 KiB); empty when it is not set.
    QByteArray Property(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type, uint8_t* Format = nullptr)
    {
        // Reads from offset 0 a length of 1024 32-bit units, which is the 4 KiB limit; longer
        // values are cut. A property of another type yields no bytes.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(C, xcb_get_property(C, 0, Window, Property, Type, 0, 1024), nullptr),
            &free);
        if (!reply || reply->type == XCB_ATOM_NONE) return {};
        if (Format) *Format = reply->format;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    QList<quint32> Cardinals(xcb_window_t Window, xcb_atom_t Property, xcb_atom_t Type)
    {
        uint8_t format = 0;
        const QByteArray data = this->Property(Window, Property, Type, &format);
        QList<quint32> values;
        // Only format-32 data is read as numbers. xcb delivers those in the client's byte order,
        // so a memcpy of each 4-byte group gives the value.
        if (format != 32) return values;
        for (qsizetype i = 0; i + 4 <= data.size(); i += 4) {
            quint32 v;
            memcpy(&v, data.constData() + i, 4);
            values.append(v);
        }
        return values;
    }

    QString Title(xcb_window_t Window)
    {
        const QByteArray utf8 = Property(Window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
        // _NET_WM_NAME is preferred, and the legacy WM_NAME is read as Latin-1. Both are cut at
        // 1024 characters.
        if (!utf8.isEmpty()) return QString::fromUtf8(utf8).left(1024);
        return QString::fromLatin1(Property(Window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)).left(1024);
    }

    qint64 Pid(xcb_window_t Window)
    {
        // _NET_WM_PID is only meaningful on this machine.
        const QByteArray machine = Property(Window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
        // Passing the buffer size minus 1 keeps a terminating zero even if the name is truncated.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        // A window that names no machine is taken as local.
        const bool local = machine.isEmpty() || machine == QByteArray(host);
        if (local) {
            const QList<quint32> pid = Cardinals(Window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
            if (!pid.isEmpty() && pid.first() > 0) return pid.first();
        }
        // The X server knows the process of a local client.
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(C, &xcb_res_id);
        // Without the X-Resource extension, no pid can be found for a client that does not set
        // _NET_WM_PID.
        if (!res || !res->present) return 0;
        // Asks for the local process id of the client that owns Window.
        xcb_res_client_id_spec_t wanted{Window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&free)> reply(
            xcb_res_query_client_ids_reply(C, xcb_res_query_client_ids(C, 1, &wanted), nullptr), &free);
        if (!reply) return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
             xcb_res_client_id_value_next(&it)) {
            // The first value that carries the local-pid mask is the pid.
            if (it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
                xcb_res_client_id_value_value_length(it.data) >= 1)
                return *xcb_res_client_id_value_value(it.data);
        }
        return 0;
    }

    // The window manager's check window, when one runs (a stale property of an ended window manager
    // does not count: the check window must name itself).
    xcb_window_t WindowManagerCheck(xcb_window_t Root)
    {
        const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
        const QList<quint32> w = Cardinals(Root, check, XCB_ATOM_WINDOW);
        if (w.isEmpty() || w.first() == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
        const QList<quint32> self = Cardinals(w.first(), check, XCB_ATOM_WINDOW);
        return !self.isEmpty() && self.first() == w.first() ? w.first() : xcb_window_t(XCB_WINDOW_NONE);
    }

    // A transient window owned by another window is excluded, but one owned by the root is kept. A
    // window without _NET_WM_WINDOW_TYPE counts; otherwise it must list the normal or dialog type,
    // which drops dock, desktop, menu, tool bar and splash windows.
    bool IsAppWindow(xcb_window_t Window, xcb_window_t Root)
    {
        const QList<quint32> owner = Cardinals(Window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
        if (!owner.isEmpty() && owner.first() != XCB_WINDOW_NONE && owner.first() != Root) return false;
        const QList<quint32> types = Cardinals(Window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
        if (types.isEmpty()) return true;
        const xcb_atom_t normal = Atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const xcb_atom_t dialog = Atom("_NET_WM_WINDOW_TYPE_DIALOG");
        return types.contains(normal) || types.contains(dialog);
    }

    xcb_connection_t* C;

private:
    QHash<QByteArray, xcb_atom_t> FAtoms;
};

// A raw syscall that returns -1 and sets errno on failure, ESRCH when no such process exists.
int PidfdOpen(qint64 Pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(Pid), 0));
}

int PidfdSignal(int Fd, int Signal)
{
    // A null info pointer and zero flags send the signal as kill would, but to the process the fd
    // refers to.
    return static_cast<int>(syscall(SYS_pidfd_send_signal, Fd, Signal, nullptr, 0));
}

// Waits until every fd in Fds has become readable (its process ended) or TimeoutMs has passed;
// returns the fds still running.
QList<int> WaitForEnd(QList<int> Fds, int TimeoutMs)
{
    // The timeout covers the whole wait, and each round polls for what remains of it. With 5000 ms
    // and a first wake after 1200 ms, the next poll waits 3800 ms.
    QElapsedTimer timer;
    timer.start();
    while (!Fds.isEmpty()) {
        std::vector<pollfd> p;
        for (int fd : Fds)
            p.push_back({fd, POLLIN, 0});
        const int left = static_cast<int>(qMax<qint64>(0, TimeoutMs - timer.elapsed()));
        const int n = poll(p.data(), p.size(), left);
        // An interrupted poll is retried with the remaining time.
        if (n < 0 && errno == EINTR) continue;
        // A timeout (0) or any other error ends the wait, and the fds left over count as running.
        if (n <= 0) break;
        QList<int> running;
        for (const pollfd& e : p)
            if (!(e.revents & (POLLIN | POLLHUP | POLLERR))) running.append(e.fd);
        Fds = running;
    }
    return Fds;
}

} // namespace

TResult<TWindowList> ListAppWindows(const QString& Display)
{
    // The display name comes from the argument or $DISPLAY. Without one, WAYLAND_DISPLAY selects
    // the more specific message.
    const QByteArray name = Display.isEmpty() ? qgetenv("DISPLAY") : Display.toLocal8Bit();
    if (name.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return TError{ErrNotSupported, Tr("No windows could be listed: this is a Wayland session "
                                              "without X11 (XWayland) windows")};
        return TError{ErrNotSupported, Tr("No windows could be listed: there is no X display")};
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, TConnectionDeleter> conn(xcb_connect(name.constData(), &screenNumber));
    if (xcb_connection_has_error(conn.get()))
        return TError{ErrNotSupported, Tr("No windows could be listed: the X display cannot be opened: ") +
                                           QString::fromLocal8Bit(name)};
    TX11 x(conn.get());
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
    // xcb_connect reports the screen that the display string names, and the setup's list of roots
    // is walked to that index.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return TError{ErrNotSupported, Tr("No windows could be listed: the X screen does not exist")};
    const xcb_window_t root = screens.data->root;

    TWindowList list;
    QList<quint32> candidates;
    // When a window manager is running, its client list gives the candidates in its order, and its
    // own pid is recorded.
    const xcb_window_t check = x.WindowManagerCheck(root);
    if (check != XCB_WINDOW_NONE) {
        list.WindowManager = true;
        list.WindowManagerPid = x.Pid(check);
        candidates = x.Cardinals(root, x.Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    } else {
        // Without a window manager the programs' windows are the root's mapped children.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(conn.get(), xcb_query_tree(conn.get(), root), nullptr), &free);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attr(
                    xcb_get_window_attributes_reply(
                        conn.get(), xcb_get_window_attributes(conn.get(), children[i]), nullptr),
                    &free);
                // Unmapped and override-redirect windows are skipped.
                if (attr && attr->map_state == XCB_MAP_STATE_VIEWABLE && !attr->override_redirect)
                    candidates.append(children[i]);
            }
        }
    }
    // Candidates from either source pass the same filters, and untitled windows are dropped.
    for (const quint32 w : candidates) {
        if (!x.IsAppWindow(w, root)) continue;
        const QString title = x.Title(w);
        if (title.isEmpty()) continue;
        list.Windows.append({w, title, x.Pid(w)});
    }
    return list;
}

void EndProcesses(const QList<qint64>& Pids, int GraceMs, const TEndEvent& OnStep)
{
    // Maps each opened pidfd back to its pid for the reports; asked holds the fds that received
    // SIGTERM.
    QHash<int, qint64> pidOf;
    QList<int> asked;
    for (const qint64 pid : Pids) {
        // Non-positive and repeated ids are skipped, so each process is addressed and reported
        // once.
        if (pid <= 0 || pidOf.values().contains(pid)) continue;
        const int fd = PidfdOpen(pid);
        if (fd < 0) {
            // ESRCH means the process ended before it could be addressed.
            if (errno == ESRCH)
                OnStep(pid, TEndStep::Ended, QString());
            else
                OnStep(pid, TEndStep::Failed, SysErrorMessage(errno));
            continue;
        }
        // The fd is recorded before signalling, so it is closed at the end even when SIGTERM
        // fails.
        pidOf.insert(fd, pid);
        if (PidfdSignal(fd, SIGTERM) != 0) {
            OnStep(pid, TEndStep::Failed, SysErrorMessage(errno));
            continue;
        }
        OnStep(pid, TEndStep::Terminate, QString());
        asked.append(fd);
    }
    // One grace period is given to all the processes together, not to each in turn.
    const QList<int> afterGrace = WaitForEnd(asked, GraceMs);
    QList<int> killed;
    for (const int fd : asked) {
        if (!afterGrace.contains(fd)) {
            OnStep(pidOf[fd], TEndStep::Ended, QString());
        } else if (PidfdSignal(fd, SIGKILL) != 0) {
            OnStep(pidOf[fd], TEndStep::Failed, SysErrorMessage(errno));
        } else {
            OnStep(pidOf[fd], TEndStep::Kill, QString());
            killed.append(fd);
        }
    }
    // SIGKILL cannot be caught, so a fixed 10-second wait is given, and a process still running
    // after it is reported as Failed.
    const QList<int> survivors = WaitForEnd(killed, 10000);
    for (const int fd : killed) {
        if (survivors.contains(fd))
            OnStep(pidOf[fd], TEndStep::Failed, Tr("The process did not end after SIGKILL"));
        else
            OnStep(pidOf[fd], TEndStep::Ended, QString());
    }
    // Closes every opened pidfd, including those whose signalling failed.
    for (auto it = pidOf.cbegin(); it != pidOf.cend(); ++it)
        close(it.key());
}

QString ProcessName(qint64 Pid)
{
    QFile comm(u"/proc/%1/comm"_s.arg(Pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    // comm ends with a newline, which trimmed removes.
    return QString::fromUtf8(comm.readAll()).trimmed();
}

qint64 ParentProcessId(qint64 Pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(Pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The program name in parentheses may contain spaces or ")", so the last ")" marks its end.
    // After ") " come the state and then the parent id, hence fields[1]: "42 (a b) S 7 ..." gives
    // "S 7 ..." and so 7.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

} // namespace Platform
