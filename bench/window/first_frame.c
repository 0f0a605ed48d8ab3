/* Starts a program and reports, in milliseconds, when a window with the given
 * title first shows anything but black: a start-up timer that looks at the
 * X server every millisecond over one connection, so it adds little of its own.
 * Usage: first_frame TITLE PROGRAM [ARGS...]   (prints the milliseconds) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  /* Seconds since boot and nanoseconds are both exact in a double. */
  return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

/* The window below parent whose name is title, or 0. */
static Window find(Display* dpy, Window parent, const char* title) {
  Window root, up, *children = NULL, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = NULL;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (!found) found = find(dpy, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

static int ignore_errors(Display* dpy, XErrorEvent* e) {
  (void)dpy;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 2;
  XSetErrorHandler(ignore_errors);
  const double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double shown = -1;
  while (now_ms() - start < 10000 && shown < 0) {
    Window w = find(dpy, DefaultRootWindow(dpy), argv[1]);
    XWindowAttributes a;
    if (w && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) {
      /* A viewable window's size is never negative. */
      XImage* img = XGetImage(dpy, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
      if (img) {
        for (int y = 0; y < a.height && shown < 0; ++y)
          for (int x = 0; x < a.width; ++x)
            if (XGetPixel(img, x, y) & 0xFFFFFF) {
              shown = now_ms() - start;
              break;
            }
        XDestroyImage(img);
      }
    }
    if (shown < 0) usleep(1000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  XCloseDisplay(dpy);
  if (shown < 0) return 1;
  printf("%.1f\n", shown);
  return 0;
}
