// quor3D: the interactive front end of the graphics server.
#include "core/front_end_start.h"

#include "gui/application.h"

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    return FrontEndMain(argc, argv);
}
