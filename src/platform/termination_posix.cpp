#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vessik::platform {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void on_termination(int) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already says it.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void quit_on_termination() {
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
        // [quirk: Qt] quit() does nothing before the application's own loop runs; a start-up
        // failure's message box runs a loop of its own, which this ends.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = on_termination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    // Started under nohup, or in the background of a script, it was asked to stay.
    for (const int signal : {SIGHUP, SIGINT}) {
        struct sigaction was {};
        if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

}  // namespace vessik::platform
