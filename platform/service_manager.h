// Telling the service manager (systemd, for a unit of Type=notify) how a
// long-running process stands: ready once it serves, stopping once it was
// asked to. The manager names its socket in NOTIFY_SOCKET; without it, as
// when the process was started by hand, nothing is sent.
#pragma once

#include <string>

namespace platform {

// Sends state ("READY=1", "STOPPING=1", "STATUS=...", lines joined by
// newlines) to the socket NOTIFY_SOCKET names: a path, or a name in the
// abstract namespace when it starts with '@'. False when there is a socket
// and the message did not reach it; true when it did or there is none.
bool notifyServiceManager(const std::string &state);

}  // namespace platform
