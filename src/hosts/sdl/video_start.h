// Starting SDL's video on the game's thread, before the window thread exists.
// In a process of one thread the C library takes no locks, and starting the
// video reads the locale's Compose file, a large file, a character at a time
// into an input method: without a second thread that reading is markedly
// quicker, and it is a good part of the window's whole start-up.
#pragma once

// Sets SDL's hints (prepare), routes a lost X connection to onLost and a
// refused request to onError (X11CatchEarly), and starts SDL's video; when it
// fails, SDL says why at the next try. Meanwhile an ending signal reaches the
// handler it had, then shuts down the sockets opened since the start began: a
// display server that has stopped answering cannot hold the start for ever.
// A signal that came before (signalled() says so once the handlers are
// wrapped) leaves the video unstarted, as if cut. Returns whether either
// happened; SDL is not to be used again then.
bool StartVideoHere(void (*prepare)(), void (*onLost)(), void (*onError)(), bool (*signalled)());
