#pragma once
#include <cstdio>
#include <string>

// File names live in fields of this many characters, terminating NUL included.
const size_t Name_Buffer = 4096;

// A name that does not fit its field is refused (status 1), never cut into
// the name of another file. `what` names the field in the message.
void Check_Name_Length(const std::string& name, const char* what);

// Opens name as given, then inside directory (the value of ZELKAN_DIR, or
// null). Never returns without an open stream: reports the bare name and
// exits with status 1.
FILE* Open_Data_File(const char* directory, const char* name, const char* mode);
