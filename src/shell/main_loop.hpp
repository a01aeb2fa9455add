#pragma once

#include <functional>

// Runs `task` on the main loop; callable from any thread.
void run_on_main_loop(std::function<void()> task);
