#pragma once

// The wait state, while the graphics server works on a request (a configuration or data file
// loading, printing): the wait cursor, and the controls disabled meanwhile.

// In no-server mode nothing; else the application's wait state begins.
void BeginWait();
// Shows the errors the last start-up configuration read counted, ends the wait state and, unless
// the server was lost, enables the control panel again.
void EndWait();
// In no-server mode nothing; else disables the control panel.
void DisableControls();
// The control panel's status once the graphics server has ended: nothing is drawn any more.
inline constexpr const char* kServerEndedStatus = "Server ended";
// The graphics server has ended under the front end: the wait state ends, the control panel shows
// kServerEndedStatus, and the menu items and windows that talk to the server are disabled for the
// rest of the run (File > Quit, About, the Window menu and the messages window stay).
void DisableServerControls();
