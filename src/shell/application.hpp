#pragma once

// Runs the application: builds the window on activation and the main loop until quit.
// Returns the process exit status.
int run_application(bool automation);
