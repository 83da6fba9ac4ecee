#pragma once

// Puts the makers of the arrows, connections and streamline operators in
// place in the operator factory. Start-up runs it; running it again changes
// nothing.
void InstallFlowOperators();
