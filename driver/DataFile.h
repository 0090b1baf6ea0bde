#pragma once
#include <cstdio>

// Opens name as given, then inside directory (the value of ZELKAN_DIR, or
// null). Never returns without an open stream: reports the bare name and
// exits with status 1.
FILE* Open_Data_File(const char* directory, const char* name, const char* mode);
