#pragma once

#include <cstdio>
#include <string>

// A stream open for reading, in binary mode, that yields exactly the bytes of text and then end of
// input: what a reader under test is given instead of a file. nullptr when none can be made;
// std::fclose closes it and frees what it holds.
std::FILE* open_read_stream(const std::string& text);
