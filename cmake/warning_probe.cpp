// Compiled only by warnings_are_errors_test: an unused variable, which -Wall reports.
int WarningProbe() {
    int unused = 0;
    return 1;
}
