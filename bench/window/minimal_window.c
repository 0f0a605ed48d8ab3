/* The yardstick for the start-up benchmark: the least an SDL2 program does to
 * show a picture, a 640 x 480 window filled with one colour through its window
 * surface, drawn by SDL itself rather than through a graphics card (starting
 * one would make the yardstick slow), then it waits for the end (SDL turns
 * SIGTERM into a quit event).
 * Usage: minimal_window TITLE */
#include <SDL.h>

int main(int argc, char** argv) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow(argc > 1 ? argv[1] : "minimal", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == NULL) return 1;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == NULL) return 1;
  SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, 170));
  SDL_UpdateWindowSurface(window);
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      SDL_UpdateWindowSurface(window);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
