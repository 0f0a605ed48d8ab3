/* Starts a program and reports, in milliseconds, when a window with the given
 * title first shows anything but black: a start-up timer that looks at the
 * X server every millisecond over one connection, so it adds little of its own.
 * The window's picture is read whole at each look, through memory shared with
 * the server (MIT-SHM) and kept from look to look, and scanned straight in that
 * memory where its layout is the usual one. A look then takes well under a
 * millisecond; a fresh image over the socket and a call per pixel took 8-15 ms,
 * which made the moment seen late by about as much, for both programs alike,
 * and loaded the server the programs were waiting on.
 * Usage: first_frame TITLE PROGRAM [ARGS...]   (prints the milliseconds) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

/* Whether any pixel of the image is not black. */
static int shows_anything(XImage* img, int width, int height) {
  const unsigned long colour = img->red_mask | img->green_mask | img->blue_mask;
  const unsigned int one = 1;
  const int host_lsb_first = *(const unsigned char*)&one == 1;
  if (img->format == ZPixmap && img->bits_per_pixel == 32 &&
      (img->byte_order == LSBFirst) == host_lsb_first) {
    for (int y = 0; y < height; ++y) {
      const unsigned int* row = (const unsigned int*)(img->data + (long)y * img->bytes_per_line);
      for (int x = 0; x < width; ++x)
        if (row[x] & colour) return 1;
    }
    return 0;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (XGetPixel(img, x, y) & 0xFFFFFF) return 1;
  return 0;
}

/* The picture of a window, in a shared image kept while the window's size
 * stays; NULL when it cannot be read. */
static XImage* shared = NULL;
static XShmSegmentInfo segment;

static void drop_shared(Display* dpy) {
  if (!shared) return;
  XShmDetach(dpy, &segment);
  XDestroyImage(shared);
  shmdt(segment.shmaddr);
  shared = NULL;
}

static XImage* read_window(Display* dpy, Window w, const XWindowAttributes* a, int use_shm) {
  if (!use_shm)
    /* A viewable window's size is never negative. */
    return XGetImage(dpy, w, 0, 0, (unsigned)a->width, (unsigned)a->height, AllPlanes, ZPixmap);
  if (shared && (shared->width != a->width || shared->height != a->height || shared->depth != a->depth))
    drop_shared(dpy);
  if (!shared) {
    shared = XShmCreateImage(dpy, a->visual, (unsigned)a->depth, ZPixmap, NULL, &segment,
                             (unsigned)a->width, (unsigned)a->height);
    if (!shared) return NULL;
    const size_t size = (size_t)shared->bytes_per_line * (size_t)shared->height;
    segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    segment.shmaddr = segment.shmid < 0 ? (char*)-1 : shmat(segment.shmid, NULL, 0);
    if (segment.shmaddr == (char*)-1) {
      XDestroyImage(shared);
      shared = NULL;
      return NULL;
    }
    shared->data = segment.shmaddr;
    segment.readOnly = False;
    XShmAttach(dpy, &segment);
    XSync(dpy, False);
    /* Gone once both sides have let go of it. */
    shmctl(segment.shmid, IPC_RMID, NULL);
  }
  return XShmGetImage(dpy, w, shared, 0, 0, AllPlanes) ? shared : NULL;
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
  const int use_shm = XShmQueryExtension(dpy);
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
      XImage* img = read_window(dpy, w, &a, use_shm);
      if (img) {
        if (shows_anything(img, a.width, a.height)) shown = now_ms() - start;
        if (img != shared) XDestroyImage(img);
      }
    }
    if (shown < 0) usleep(1000);
  }
  /* SDL turns SIGTERM into a quit event, but a program asleep in its wait for
   * events may only see it at its next event: after a grace, it is killed. */
  kill(pid, SIGTERM);
  const double asked = now_ms();
  while (waitpid(pid, NULL, WNOHANG) == 0) {
    if (now_ms() - asked > 2000) {
      kill(pid, SIGKILL);
      waitpid(pid, NULL, 0);
      break;
    }
    usleep(1000);
  }
  drop_shared(dpy);
  XCloseDisplay(dpy);
  if (shown < 0) return 1;
  printf("%.1f\n", shown);
  return 0;
}
