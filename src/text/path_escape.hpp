#pragma once

#include <string>
#include <string_view>

// Paths travel to and from the page as text, but a file name may hold bytes that are not valid
// UTF-8 (a Latin-1 "caf\xE9.jpg"). Such bytes are written as a NUL character followed by two
// upper-case hex digits ("caf\0E9.jpg"), one escape per byte of every ill-formed sequence.
// No real path holds a NUL byte, so an escaped path can never name another file (a file
// literally named "caf\uFFFD.jpg" keeps its own, unescaped, path), and valid UTF-8 paths are
// written exactly as they are.

// `bytes` as text, with the bytes of ill-formed UTF-8 sequences escaped.
std::string escape_path(std::string_view bytes);

// The bytes an escaped path stands for. Only escapes of bytes 0x80-0xFF are undone; any other
// NUL is kept, so the path still names no file and the file functions refuse it.
std::string unescape_path(std::string_view text);
