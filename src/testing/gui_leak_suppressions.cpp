// Sanitizer suppressions for the libraries under the GUI layer. Qt, fontconfig,
// FreeType and GLib keep caches for the life of the process, which the leak
// check would count against us. Our own allocations are never suppressed here.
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

// libxkbcommon-x11 copies the X server's keymap names with strndup from reply
// buffers that hold no terminating zero; strndup stops at the length it is
// given, but the strict string check reads on for a terminator and reports an
// overflow whenever the next byte of the buffer is not zero. Only reads made
// by that library's calls are exempted.
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_lib:libxkbcommon-x11\n";
}
