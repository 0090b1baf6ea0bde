// Fatal errors shared by every library of the predictor: internal consistency
// checks and exhausted memory. Both end the program at once.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstdlib>

// An internal consistency check that failed: names the condition, the source
// unit and the operation, then stops with exit status 1.
[[noreturn]] inline void Check_Failed(const char* condition, const char* unit, const char* operation)
{
  fflush(stdout);
  fprintf(stderr, "%s: %s: Assertion `%s' failed.\n", unit, operation, condition);
  exit(1);
}

#define ZK_CHECK(cond, unit, operation) \
  do { if (!(cond)) Check_Failed(#cond, unit, operation); } while (0)

// Memory exhausted: the system's error text after the name of the call, exit 1.
[[noreturn]] inline void Out_Of_Memory(const char* call)
{
  errno = ENOMEM;
  perror(call);
  exit(1);
}
