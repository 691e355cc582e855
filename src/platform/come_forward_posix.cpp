#include "platform/come_forward.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include "failure/failure.h"
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Plain Unix sockets rather than Qt Network: loading that library and the ten it
// brings costs every start-up more than the one panel check itself.

namespace vessik::platform {
namespace {

using Clock = std::chrono::steady_clock;


sockaddr_un address_of(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path)
        throw Failure(FailureKind::socket_name_too_long, {name, std::to_string(sizeof address.sun_path - 1)});
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return address;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits for events on fd until deadline; false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Only the user's own processes are answered; the private place keeps others
// out already, this keeps them out should its folder ever be reachable.
bool peer_is_this_user(int fd) {
#ifdef SO_PEERCRED
    ucred who{};
    socklen_t size = sizeof who;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size) == 0 && who.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}

// One later start: its line within the silence allowed, or it is dropped.
class Client : public QObject {
public:
    Client(QObject* parent, int fd, const std::function<void()>& on_front)
        : QObject(parent), fd_(fd), on_front_(on_front), readable_(fd, QSocketNotifier::Read, this) {
        connect(&readable_, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(kComeForwardSilenceMs, this, [this] { deleteLater(); });
    }

private:
    void read() {
        char buffer[kComeForwardLineLimit];
        const size_t room = kComeForwardLineLimit - line_.size();
        const ssize_t n = ::recv(fd_.get(), buffer, room, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) return done();
        line_.append(buffer, static_cast<size_t>(n));
        const size_t end = line_.find('\n');
        if (end == std::string::npos) {
            if (line_.size() >= kComeForwardLineLimit) done();
            return;
        }
        if (line_.compare(0, end + 1, "front\n") == 0) {
            on_front_();
            static constexpr char kAnswer[] = "ok\n";
            // A fresh socket's buffer always has room for it.
            (void)::send(fd_.get(), kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        }
        done();
    }
    void done() {
        readable_.setEnabled(false);
        deleteLater();
    }

    Fd fd_;
    std::function<void()> on_front_;
    QSocketNotifier readable_;
    std::string line_;
};

class Listener : public QObject {
public:
    Listener(QObject& owner, const std::string& name, std::function<void()> on_front)
        : QObject(&owner),
          name_(name),
          on_front_(std::move(on_front)),
          fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        const sockaddr_un address = address_of(name);
        if (fd_.get() < 0) throw Failure(FailureKind::cannot_make_socket, {std::strerror(errno)});
        // The socket file is made with these permissions: the user's alone.
        ::fchmod(fd_.get(), S_IRUSR | S_IWUSR);
        // A socket a killed panel left: the lock, held by this process, says it is no one's.
        ::unlink(name.c_str());
        if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_.get(), 8) != 0) {
            const int error = errno;
            throw Failure(FailureKind::cannot_listen, {name, std::strerror(error)});
        }
        ::chmod(name.c_str(), S_IRUSR | S_IWUSR);
        auto* incoming = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
        connect(incoming, &QSocketNotifier::activated, this, [this] { accept_all(); });
    }
    ~Listener() override { ::unlink(name_.c_str()); }

private:
    void accept_all() {
        for (;;) {
            const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (!peer_is_this_user(fd)) {
                ::close(fd);
                continue;
            }
            new Client(this, fd, on_front_);
        }
    }

    std::string name_;
    std::function<void()> on_front_;
    Fd fd_;
};

}  // namespace

bool ask_to_come_forward(const std::string& name) {
    const sockaddr_un address = address_of(name);
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    const auto start = Clock::now();
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog: the running panel is busy; the caller asks again.
        if (errno != EINPROGRESS && errno != EAGAIN) return false;
        if (!wait_for(fd.get(), POLLOUT, start + std::chrono::seconds(1))) return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    static constexpr char kAsk[] = "front\n";
    if (::send(fd.get(), kAsk, sizeof kAsk - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kAsk - 1)) return false;
    // The answer says the panel is in front; a panel that went away says nothing.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < kComeForwardLineLimit) {
        if (!wait_for(fd.get(), POLLIN, deadline)) return false;
        char buffer[kComeForwardLineLimit];
        const ssize_t n = ::recv(fd.get(), buffer, kComeForwardLineLimit - answer.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer == "ok\n";
}

QObject* serve_come_forward(QObject& owner, const std::string& name, std::function<void()> on_front) {
    return new Listener(owner, name, std::move(on_front));
}

}  // namespace vessik::platform
