#pragma once

#include <string>
#include <string_view>

// The content security policy sent with every packed HTML page; `script_hashes` are the
// 'sha256-…' sources of the pages' inline scripts, separated by spaces.
std::string content_security_policy(std::string_view script_hashes);
