// dskduel: two computers throw a diskette at each other across a city skyline.
#include "app/run.h"

int main(int argc, char** argv) { return RunDskDuel(argc, argv); }
