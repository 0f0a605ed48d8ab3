// What the window host needs from X itself, below SDL: the connection's file
// descriptor to wait on, handlers that turn a lost connection or a refused
// request into the end of the run instead of Xlib ending the process, and
// whether an event says the window was destroyed from outside; and the
// server's screen saver held off for the window's lifetime. Kept in a file
// of its own because the X headers' names clash with the game's own.
#pragma once

#include <SDL.h>

// The X connection's descriptor of the window's display, or -1 when SDL does
// not talk to an X server.
int X11ConnectionFd(SDL_Window* window);

// Installs handlers on the window's display: onLost runs when the connection
// has gone (on the thread whose X call found it), onError when the server
// refused a request. Both return, and Xlib then carries on without ending the
// process. False when this libX11 cannot be told not to end the process.
bool X11CatchTrouble(SDL_Window* window, void (*onLost)(), void (*onError)());

// Before SDL opens its X connections: loads the libX11 that SDL will use and
// routes a lost connection to onLost and a refused request to onError from the
// first request to the last. Until X11CatchTrouble has run, Xlib still ends
// the process once onLost returns, so the calls that may meet a lost
// connection then run under X11Guarded. False when libX11 cannot be loaded.
bool X11CatchEarly(void (*onLost)(), void (*onError)());

// Runs body(arg) on this thread. When a connection that Xlib would end the
// process on (any but the display X11CatchTrouble took care of) is found lost
// inside it, body is left at once, through longjmp, after onLost, and false is
// returned; SDL is not to be used again then. body must keep no object with a
// destructor alive across its SDL calls.
bool X11Guarded(void (*body)(void*), void* arg);

// The window's display has been closed: X11CatchTrouble's care of it ends.
void X11ForgetDisplay();

// The window's X display, or null; and a wait until the server has handled
// every request sent on it, so that the errors they cause (destroying a window
// another program destroyed first) reach the handlers installed now, not the
// ones SDL puts back when it stops.
void* X11DisplayOf(SDL_Window* window);
void X11Sync(void* display);

// Asks SDL for the raw X events and says whether this one destroyed the window.
void X11WatchDestroy();
bool X11IsDestroyOf(const SDL_Event& event, SDL_Window* window);

// Asks the X server to keep its screen saver and display power saving off for
// as long as the window's connection lasts (MIT-SCREEN-SAVER 1.1's suspension,
// through the libXss SDL has loaded). False when the server or the library
// cannot: the saver is then kept off only by SDL's event pump telling the
// server again and again.
bool X11SuspendScreenSaver(SDL_Window* window);
