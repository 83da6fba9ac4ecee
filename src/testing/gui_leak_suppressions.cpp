// LeakSanitizer suppressions for the libraries under the GUI layer: Qt,
// fontconfig, FreeType and GLib keep caches for the life of the process, which
// the leak check would count against us. Our own allocations are never
// suppressed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libfreetype\n"
           "leak:libglib\n"
           "leak:libQt6Core\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Widgets\n"
           "leak:libX11\n"
           "leak:libxcb\n"
           "leak:libdbus\n";
}
