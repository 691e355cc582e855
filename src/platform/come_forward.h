#pragma once
// One panel per folder: how a later start reaches the running panel. One line
// each way, "front\n" and "ok\n", over a local socket that only the user may open:
// on Linux a Unix socket in the private place, on Windows a named pipe.

#include <functional>
#include <string>

class QObject;

namespace vessik::platform {

// A longer line is no start of this program's.
constexpr int kComeForwardLineLimit = 64;
// A start sends its line at once; a client that keeps the connection and says nothing is dropped.
constexpr int kComeForwardSilenceMs = 3000;

// Asks the panel listening at name to come to the front: true once it says it has.
// Waits a few seconds at the most; false for no one there, or no answer in time.
bool ask_to_come_forward(const std::string& name);

// Listens at name for later starts, replacing a socket that a killed panel left
// there; each start that asks gets on_front run and its answer. The listener is
// a child of owner: deleting it stops listening and takes the socket away.
// Throws with the reason when it cannot listen.
QObject* serve_come_forward(QObject& owner, const std::string& name, std::function<void()> on_front);

}  // namespace vessik::platform
