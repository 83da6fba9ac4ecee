// quor3D: the interactive front end of the graphics server.
#include "gui/application.h"

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    return 0;
}
