// Timing of the optimal parse and of the forward-backward stage on a long
// sequence, with coding scores and start values made up from the sequence
// itself (a codon-position base preference), so that no model is needed.
//   bench_parse genome.fna [fs_penalty]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "expectation/ForwardBackward.h"
#include "parse/Parse.h"

// Base preference of coding DNA by codon position (A, C, G, T): a mild bias
// towards G at the first position and towards G or C at the third.
static const double Codon_Position_Bias[3][4] = {
    {0.24, 0.22, 0.34, 0.20}, {0.30, 0.23, 0.18, 0.29}, {0.20, 0.30, 0.30, 0.20}};

static void Synthetic_Scores(const DNASeq& seq, CodingScores& scores, std::vector<float>& BF,
                             std::vector<float>& BR)
{
  const int n = seq.Length;
  double log_bias[3][4];
  for (int p = 0; p < 3; p++)
    for (int b = 0; b < 4; b++) log_bias[p][b] = std::log(Codon_Position_Bias[p][b]);
  scores.Allocate(n);
  for (int i = 0; i < n; i++) {
    int base = seq.Resolved_Code(i), comp = 3 - base;  // A<->T, C<->G with A=0 C=1 G=2 T=3
    for (int f = 0; f < 3; f++) {
      scores.C[f][i] = (float)log_bias[((i - f) % 3 + 3) % 3][base];
      scores.C[3 + f][i] = (float)log_bias[((n - 1 - i - f) % 3 + 3) % 3][comp];
    }
    scores.C[6][i] = (float)std::log(0.25);
  }
  BF.assign(n + 1, 0);
  BR.assign(n + 1, 0);
  for (int i = 0; i <= n; i++) {
    BF[i] = (float)(0.1 * seq.Start_Probability(i - 3, +1, false));
    BR[i] = (float)(0.1 * seq.Start_Probability(i + 2, -1, false));
  }
}

// Wall-clock and processor seconds: on a busy machine the second is the fairer figure.
struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = Cpu_Seconds();
  static double Cpu_Seconds()
  {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  }
  void Report(const char* stage) const
  {
    double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    printf("%s %.3f s wall, %.3f s cpu\n", stage, w, Cpu_Seconds() - cpu);
  }
};

int main(int argc, char** argv)
{
  if (argc < 2) {
    fprintf(stderr, "usage: bench_parse genome.fna [fs_penalty]\n");
    return 1;
  }
  FILE* in = fopen(argv[1], "r");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  DNASeq seq(in);
  fclose(in);
  CodingScores scores;
  std::vector<float> BF, BR;
  Synthetic_Scores(seq, scores, BF, BR);

  RunParameters par;
  par.Gene_Penalty = 8;
  par.FS_Penalty = argc > 2 ? -atof(argv[2]) : -15;

  Clock parse;
  double total;
  std::vector<unsigned char> path = Find_Optimal_Parse(seq, scores, BF.data(), BR.data(), par, &total);
  parse.Report("parse");

  Clock expectation;
  Run_Forward_Backward(seq, scores, BF.data(), BR.data(), path.data(), par);
  expectation.Report("expectation");

  int shifts = 0;
  for (unsigned char s : path) shifts += (s & 0xC0) != 0;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  printf("length %d\nframeshift flags %d\npeak resident %.1f MB\n", seq.Length, shifts, usage.ru_maxrss / 1024.0);
  return 0;
}
