// What an ending signal does to the display server's connection. The signal
// itself only marks the run and wakes the game's wait; but when the game's
// thread sits blocked in a call to a display server that has stopped
// answering, nothing on that thread can bring it out. So the signal also arms
// a watchdog that looks at the game's thread a few times a second and, once
// the thread has used no CPU for a while (blocked, not working), shuts the
// connection down under it (shutdown(2) is safe in a signal handler): the call
// fails, Xlib reports the connection lost, and the run ends through its own
// way out. A thread that is working is left alone, so a live server's
// connection is never cut in the middle of a request (a connection cut while
// Xlib makes it is one it can no longer free).
//
// One window at a time, opened and closed on the game's thread. Linux only
// (a timer signal aimed at one thread).
#pragma once

// The game's thread begins to open the window. The sockets open now are not
// the display's; those opened from here until DisplayCutOpened may be, and
// are the ones cut while the window opens.
void DisplayCutOpening();
// The window is open and talks to the display server on fd (-1: no socket of
// its own to cut; then the watchdog cuts nothing more).
void DisplayCutOpened(int fd);
// Whether the watchdog has cut the connection.
bool DisplayCutDone();
// The closing has had its first answer from the server: nothing is cut from
// here on, as a cut under SDL's own closing would leave it half-way. False when
// the connection was cut first (the closing is then left to the process's end).
bool DisplayCutClosing();
// The window is gone: the watchdog stops and forgets the connection.
void DisplayCutEnd();

// For an ending signal's handler: arms the watchdog. Async-signal-safe.
void DisplayCutOnSignal();
