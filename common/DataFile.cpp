/*
 * Finds and opens the program's data files, ending the program when a name is too long or no file
 * opens. A name is tried as given first, then inside a directory, which by default comes from the
 * environment or from the running program's own location.
 */
#include "common/DataFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Where an installed tree keeps the data, relative to its programs.
#ifndef ZELKAN_INSTALLED_DATA
#define ZELKAN_INSTALLED_DATA "../share/zelkan"
#endif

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
    // A path that snprintf had to cut is not opened, as it could name another file.
    if (len >= 0 && (size_t)len < sizeof path) f = fopen(path, mode);
  }
  if (!f) {
    fprintf(stderr, "ERROR:  Could not open file %s \n", name);
    exit(1);
  }
  return f;
}

FILE* Open_Data_File(const char* name, const char* mode)
{
  return Open_Data_File(Data_Directory().c_str(), name, mode);
}

static bool Holds_Parameter_File(const std::string& dir)
{
  struct stat st;
  return stat((dir + "/Zelkan.par").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Data_Directory()
{
  const char* given = getenv("ZELKAN_DIR");
  if (given && *given) return given;
  char program[Name_Buffer];
  ssize_t len = readlink("/proc/self/exe", program, sizeof program - 1);
  // Without a program path the result is empty, and Open_Data_File then tries just the bare name.
  if (len <= 0) return std::string();
  // readlink writes no terminating NUL; the size passed above leaves room for it.
  program[len] = 0;
  std::string dir(program, strrchr(program, '/') ? strrchr(program, '/') - program : 0);
  for (const char* bundled : {"/" ZELKAN_INSTALLED_DATA, "/data"})
    if (Holds_Parameter_File(dir + bundled)) return dir + bundled;
  return std::string();
}
