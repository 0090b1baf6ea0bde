#include "common/DataFile.h"

#include <cstdlib>
#include <cstring>

void Check_Name_Length(const std::string& name, const char* what)
{
  if (name.size() < Name_Buffer) return;
  fprintf(stderr, "ERROR:  %s name longer than %zu characters\n", what, Name_Buffer - 1);
  exit(1);
}

FILE* Open_Data_File(const char* directory, const char* name, const char* mode)
{
  FILE* f = fopen(name, mode);
  if (!f && directory && *directory) {
    char path[Name_Buffer];
    int len = snprintf(path, sizeof path, "%s/%s", directory, name);
    if (len >= 0 && (size_t)len < sizeof path) f = fopen(path, mode);
  }
  if (!f) {
    fprintf(stderr, "ERROR:  Could not open file %s \n", name);
    exit(1);
  }
  return f;
}
