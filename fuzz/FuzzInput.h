// What the harnesses share: the input as a stream, and as a named file for
// readers that open a path themselves.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The bytes as a read-only stream (seekable, like a file).
inline FILE* Input_Stream(const uint8_t* data, size_t size)
{
  // An empty stream is a valid input, which fmemopen may refuse.
  FILE* f = size ? fmemopen((void*)data, size, "r") : fopen("/dev/null", "r");
  if (!f) abort();
  return f;
}

// The bytes as a file in memory, reachable by a path; rewritten for each input.
class Input_File {
 public:
  Input_File()
  {
    fd = memfd_create("fuzz-input", 0);
    if (fd < 0) abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  const char* Path(const uint8_t* data, size_t size)
  {
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != (ssize_t)size)) abort();
    return path.c_str();
  }

 private:
  int fd;
  std::string path;
};
