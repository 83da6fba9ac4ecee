#pragma once

// Switches netCDF's error options off for a scope whose netCDF failures the
// caller handles itself, and puts the options and the last error code back
// at its end.

class SuppressOptions_c {
public:
    // Either pointer may be null; the library passes &ncopts and &ncerr.
    SuppressOptions_c(int* options, int* errorCode);
    virtual ~SuppressOptions_c();
    SuppressOptions_c(const SuppressOptions_c&) = delete;
    SuppressOptions_c& operator=(const SuppressOptions_c&) = delete;

    // Writes the saved options back, or switches them off again.
    void On();
    void Off();

private:
    int savedOptions = 0;
    int savedError = 0;
    int* errorCode = nullptr;
    int* options = nullptr;
};
