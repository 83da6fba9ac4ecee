// quorWIN, the graphics server: linked to the front end with -guimode, or
// stand-alone with -control and -config.

#include "server/start_up.h"

int main(int argc, char** argv) {
    return QuorWinMain(argc, argv);
}
