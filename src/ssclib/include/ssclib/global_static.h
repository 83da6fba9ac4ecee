#pragma once

// Tells whether the library's static objects have been constructed: Virgin is
// 1 in the library's initial data and becomes 0 when the library's own
// instance of this class is constructed as the library is loaded.
class ssGlobalStatic_c {
public:
    ssGlobalStatic_c();
    ssGlobalStatic_c& operator=(const ssGlobalStatic_c&) { return *this; }

    static void InitializeGlobalStaticObjects() {}

    static int Virgin;
};
