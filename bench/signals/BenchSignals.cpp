// Times the start scores with ribosome binding sites over both strands of a
// sequence, and the duplex energy on its own.
//   bench_signals SEQUENCE.fa ENERGY_DIR [REPEATS]
// ENERGY_DIR holds stack.dat and loop.dat; it becomes ZELKAN_DIR.
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sequence/DNASeq.h"
#include "signals/Energy.h"
#include "signals/StartScores.h"

// Processor time of this process: other work on a shared machine does not
// count against the stage.
static double Cpu_Seconds()
{
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

int main(int argc, char** argv)
{
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: %s SEQUENCE.fa ENERGY_DIR [REPEATS]\n", argv[0]);
    return 1;
  }
  FILE* fasta = fopen(argv[1], "r");
  if (!fasta) {
    perror(argv[1]);
    return 1;
  }
  setenv("ZELKAN_DIR", argv[2], 1);
  int repeats = argc == 4 ? atoi(argv[3]) : 3;
  if (repeats < 1) repeats = 1;

  DNASeq seq(fasta);
  fclose(fasta);
  const int n = seq.Length;
  std::vector<float> BF(n + 1), BR(n + 1);

  // Codons that get a duplex energy: possible starts with a full window.
  long windows = 0;
  for (int i = 17; i + 2 < n; i++) windows += seq.Start_Probability(i, +1, false) > 0;
  for (int i = n - 18; i >= 2; i--) windows += seq.Start_Probability(i, -1, false) > 0;

  double best = 1e30;
  for (int r = 0; r < repeats; r++) {
    double t0 = Cpu_Seconds();
    Locate_RBS(seq, BF.data(), BR.data(), 1.0, 0.05);
    double s = Cpu_Seconds() - t0;
    if (s < best) best = s;
  }
  double sum = 0;
  for (int i = 0; i <= n; i++) sum += BF[i] + BR[i];

  double t0 = Cpu_Seconds();
  Simple_Start_Scores(seq, BF.data(), BR.data(), 0.1);
  double simple = Cpu_Seconds() - t0;

  printf("sequence           %d nt\n", n);
  printf("duplex energies    %ld\n", windows);
  printf("Locate_RBS         %.3f s processor time (best of %d), %.3g positions/s, %.0f ns per duplex\n", best, repeats,
         n / best, 1e9 * best / windows);
  printf("Simple_Start_Scores %.3f s processor time\n", simple);
  printf("checksum           %.9g\n", sum);
  return 0;
}
