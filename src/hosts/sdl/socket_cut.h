// Cutting a display or sound server's connection that a thread sits blocked on
// for ever (a server that has stopped answering), when the connection's own
// number is not known: it is one of the sockets opened since a moment when the
// process's sockets were listed.
#pragma once

#include <vector>

// The sockets the process has open now, by descriptor, in ascending order.
std::vector<int> OpenSockets();
// Shuts down (both ways) every socket open now that was not in before, which
// must be in ascending order; the calls blocked on them fail at once.
void CutSocketsOpenedSince(const std::vector<int>& before);
