#include "common/HelpVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Version.h"

const char* Help_Or_Version(int argc, char** argv, const char* short_options)
{
  bool in_order = getenv("POSIXLY_CORRECT") != nullptr;  // getopt then stops at the first operand
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!strcmp(arg, "--")) break;
    if (!strcmp(arg, "--help") || !strcmp(arg, "--version")) return arg;
    if (arg[0] != '-' || !arg[1]) {
      if (in_order) break;
      continue;
    }
    // A cluster of letters; the first that takes a value ends it, and a
    // required value missing from the cluster is the next argument.
    for (const char* p = arg + 1; *p; p++) {
      const char* entry = *p == ':' ? nullptr : strchr(short_options, *p);
      if (entry && entry[1] == ':') {
        if (entry[2] != ':' && !p[1]) i++;
        break;
      }
    }
  }
  return nullptr;
}

void Print_Version(const char* program)
{
  printf("%s %s\n", program, Zelkan_Version);
}

void Answer_Help_Or_Version(int argc, char** argv, const char* short_options, const char* program,
                            const char* help_text)
{
  const char* asked = Help_Or_Version(argc, argv, short_options);
  if (!asked) return;
  if (!strcmp(asked, "--help")) fputs(help_text, stdout);
  else Print_Version(program);
  exit(fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1);
}
