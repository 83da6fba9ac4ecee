/*
 * Clears the option word it is given for as long as the object lives and puts both that word and
 * the error word back on destruction; On and Off restore or clear the options in between.
 */
#include "tolix/suppress_options.h"

SuppressOptions_c::SuppressOptions_c(int* optionsWord, int* errorWord)
    : errorCode(errorWord), options(optionsWord) {
    if (errorCode != nullptr)
        savedError = *errorCode;
    if (options != nullptr) {
        savedOptions = *options;
        *options = 0;
    }
}

SuppressOptions_c::~SuppressOptions_c() {
    if (errorCode != nullptr)
        *errorCode = savedError;
    if (options != nullptr)
        *options = savedOptions;
    errorCode = nullptr;
    options = nullptr;
}

void SuppressOptions_c::On() {
    if (options != nullptr)
        *options = savedOptions;
}

void SuppressOptions_c::Off() {
    if (options != nullptr)
        *options = 0;
}
