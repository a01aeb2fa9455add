#pragma once

// Runs the application with the process's command line, `velmora [OPTION…] [PATH…]`: prints
// the help or the version, or hands the paths to the running instance (raising its window),
// or opens the window itself and runs the main loop until quit. Returns the exit status.
int run_application(int argc, char **argv);
