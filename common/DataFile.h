#pragma once
#include <cstdio>
#include <string>

// File names live in fields of this many characters, terminating NUL included.
const size_t Name_Buffer = 4096;

// A name that does not fit its field is refused (status 1), never cut into
// the name of another file. `what` names the field in the message.
void Check_Name_Length(const std::string& name, const char* what);

// Opens name as given, then inside directory (null for none). Never returns
// without an open stream: reports the bare name and exits with status 1.
FILE* Open_Data_File(const char* directory, const char* name, const char* mode);

// A data file (model matrix, parameter file, energy tables): name as given,
// then inside Data_Directory().
FILE* Open_Data_File(const char* name, const char* mode);

// Where data files are looked for: ZELKAN_DIR when set and not empty, else the
// data bundled with the running program, share/zelkan of an installed tree
// or data/ of the build tree, both found from the program's own directory
// (the first that holds Zelkan.par). Empty when there is none.
std::string Data_Directory();
