#pragma once

// The threads Mesa's renderer draws on, chosen before its first context is
// made: LP_NUM_THREADS when the environment sets it; otherwise one per
// processor core this process may run on, and LP_NUM_THREADS is set to that.
// Answers the number chosen.
int SGLChooseRenderThreads();
