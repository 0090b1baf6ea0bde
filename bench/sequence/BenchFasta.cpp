// Reading and encoding a FASTA file: writes a 10 Mb record of 60-letter lines
// (or reads the file named on the command line) and reports MB/s and the
// bytes the store costs per nucleotide.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sequence/DNASeq.h"

int main(int argc, char** argv)
{
  std::string path;
  if (argc > 1) {
    path = argv[1];
  } else {
    path = "/tmp/zelkan-bench-10mb.fa";
    FILE* out = fopen(path.c_str(), "w");
    if (!out) return 1;
    fputs(">random 10 Mb\n", out);
    unsigned state = 12345;
    for (int line = 0; line < 10000000 / 60; line++) {
      char letters[62];
      for (int k = 0; k < 60; k++) {
        state = state * 1103515245u + 12345u;
        letters[k] = "ACGT"[(state >> 16) & 3];
      }
      letters[60] = '\n';
      letters[61] = 0;
      fputs(letters, out);
    }
    fclose(out);
  }
  FILE* in = fopen(path.c_str(), "r");
  if (!in) return 1;
  fseek(in, 0, SEEK_END);
  double bytes = ftell(in);
  rewind(in);
  auto start = std::chrono::steady_clock::now();
  clock_t cpu_start = clock();
  DNASeq seq(in);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = (double)(clock() - cpu_start) / CLOCKS_PER_SEC;
  fclose(in);
  printf("read %d nt (%.1f MB) in %.3f s wall, %.3f s CPU: %.0f MB/s (CPU); store %.2f bytes/nt\n", seq.Length,
         bytes / 1e6, seconds, cpu, bytes / 1e6 / cpu, (double)seq.Capacity * sizeof(uint16_t) / seq.Length);
  if (argc <= 1) remove(path.c_str());
  return 0;
}
