// LeakSanitizer suppressions for the graphics libraries under the drawing
// layer: Mesa and its LLVM code generator keep caches and per-thread state
// for the life of the process, which the leak check would count against us.
// Our own allocations are never suppressed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libglapi\n"
           "leak:libX11\n"
           "leak:libcairo\n"
           "leak:libfontconfig\n"
           "leak:libpixman\n";
}
