#pragma once

// The server's exit codes, named without their namespace in the server's own code.

#include "link/server_exit_codes.h"

using enum server_exit::ServerExitCode;
