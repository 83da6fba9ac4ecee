#pragma once

// Installs the windows of every unit (data, colour, objects, controls) in the core's table, as
// quor3D starts with them: the program calls it before the front end starts, and so do the
// tests, benchmarks and fuzz programs that run the whole front end.
void InstallUnitWindows();
