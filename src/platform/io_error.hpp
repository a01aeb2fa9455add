#pragma once

#include <string>

// The system's description of `errnum` followed by " (os error N)",
// for example "No such file or directory (os error 2)".
std::string io_error_text(int errnum);
