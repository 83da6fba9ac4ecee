// A drawing context grown to a large picture and shrunk again, three times over, as a graphics
// window is when a user drags it or a script sizes it: the memory the renderer took for the
// large picture goes back once the picture is small again.
//
// Built without the sanitizers: the renderer keeps a larger picture's colour and depth buffers
// only as it does under the system's allocator, and how often depends on where that allocator
// places them, so the trials are several, each context on a heap laid out a little otherwise.
// Prints what each trial kept; exits 1 at the first that kept more than a large picture's worth.

#include "gl_context.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSmallWidth = 640, kSmallHeight = 480;
constexpr int kLargeWidth = 3000, kLargeHeight = 3000;
constexpr int kTrials = 6;
constexpr int kCycles = 3;

// The process's resident memory in KiB; -1 when it cannot be read.
long ResidentKiB() {
    std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
    if (rollup == nullptr)
        return -1;
    char line[256];
    long resident = -1;
    while (std::fgets(line, sizeof line, rollup) != nullptr)
        if (std::strncmp(line, "Rss:", 4) == 0)
            resident = std::atol(line + 4);
    std::fclose(rollup);
    return resident;
}

// A drawing over the whole picture that writes colour and depth, finished.
void Draw(const GLContext& context) {
    glViewport(0, 0, context.Width(), context.Height());
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.5f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glEnd();
    glFinish();
}

bool FittedAndDrawn(GLContext& context, int width, int height) {
    if (context.Fit(width, height) == GLContext::Fitted::Failed)
        return false;
    Draw(context);
    return true;
}

} // namespace

int main() {
    const long largePicture = static_cast<long>(kLargeWidth) * kLargeHeight * 4 / 1024;
    // Small blocks kept to the end: each trial's context lands elsewhere on the heap.
    std::vector<std::unique_ptr<char[]>> shifts;
    for (int trial = 0; trial < kTrials; ++trial) {
        for (int i = 0; i <= trial * 7; ++i)
            shifts.emplace_back(new char[16 + 16 * (i % 13)]);
        std::unique_ptr<GLContext> context = GLContext::Create(kSmallWidth, kSmallHeight);
        if (!context) {
            std::fprintf(stderr, "no drawing context\n");
            return 2;
        }
        Draw(*context);
        const long before = ResidentKiB();
        long after = before;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            if (!FittedAndDrawn(*context, kLargeWidth, kLargeHeight) ||
                !FittedAndDrawn(*context, kSmallWidth, kSmallHeight)) {
                std::fprintf(stderr, "the picture could not be sized\n");
                return 2;
            }
            after = ResidentKiB();
        }
        if (before < 0 || after < 0) {
            std::fprintf(stderr, "no resident memory in /proc/self/smaps_rollup\n");
            return 2;
        }
        std::printf("trial %d: %ld KiB kept\n", trial, after - before);
        if (after - before > largePicture) {
            std::printf("the memory of the large picture (%ld KiB) was not given back\n",
                        largePicture);
            return 1;
        }
    }
    return 0;
}
