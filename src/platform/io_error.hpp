#pragma once

#include "platform/os_result.hpp"

#include <string>

// The system's description of `errnum` followed by " (os error N)",
// for example "No such file or directory (os error 2)".
std::string io_error_text(int errnum);

// The text a command reports for `error`: io_error_text of its errno, or "Not a regular file".
std::string error_text(const OsError &error);
