// Times the coding model: loading three models from a model matrix and
// widening them to five letters, then scoring every position of a sequence.
//   bench_model SEQUENCE.fa [MATRIX.mat]
// Without a matrix (or when the named one does not exist) a random valid
// matrix of three four-letter records is made in a temporary file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "model/BStrArray.h"
#include "model/CodingScores.h"
#include "model/ModelMatrix.h"
#include "sequence/DNASeq.h"

// Processor time of this process: steadier than the wall clock on a busy machine.
static double Cpu_Seconds() { return (double)clock() / CLOCKS_PER_SEC; }

static double Seconds_Since(std::chrono::steady_clock::time_point t0)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

static FILE* Random_Matrix()
{
  FILE* f = tmpfile();
  if (!f) {
    perror("tmpfile");
    exit(1);
  }
  std::mt19937 rng(7);
  std::vector<float> probs(Matrix_Entries);
  for (int k = 0; k < 3; k++) {
    for (auto& p : probs) p = (rng() % 65536) / 65535.0f;
    probs[0] = 1.0f;
    Write_Model_Record(f, probs.data());
  }
  rewind(f);
  return f;
}

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s SEQUENCE.fa [MATRIX.mat]\n", argv[0]);
    return 1;
  }
  FILE* fasta = fopen(argv[1], "r");
  if (!fasta) {
    perror(argv[1]);
    return 1;
  }
  FILE* matrix = argc == 3 ? fopen(argv[2], "rb") : nullptr;
  if (!matrix) {
    fprintf(stderr, "%s: using a random model matrix\n", argc == 3 ? argv[2] : "no matrix");
    matrix = Random_Matrix();
  }

  auto t0 = std::chrono::steady_clock::now();
  BString_Array models[3];
  for (auto& m : models) {
    m = BString_Array(matrix);
    m.Add_N_Letter();
  }
  double load = Seconds_Since(t0);
  fclose(matrix);
  printf("load 3 models + Add_N_Letter: %.1f ms (order %d, %d entries each)\n", load * 1e3, models[0].Order(),
         models[0].Num_Entries);

  t0 = std::chrono::steady_clock::now();
  DNASeq seq(fasta);
  fclose(fasta);
  const int n = seq.Length;
  printf("read sequence: %d positions in %.3f s\n", n, Seconds_Since(t0));

  CodingScores scores;
  scores.Allocate(n);
  double best = 1e30, best_cpu = 1e30;
  for (int run = 0; run < 5; run++) {
    t0 = std::chrono::steady_clock::now();
    double c0 = Cpu_Seconds();
    Compute_Coding_Scores(seq, models, scores, 0.0);
    best = std::min(best, Seconds_Since(t0));
    best_cpu = std::min(best_cpu, Cpu_Seconds() - c0);
  }
  printf("Compute_Coding_Scores: %.3f s wall, %.3f s cpu (best of 5), %.1f M positions/s\n", best, best_cpu,
         n / best_cpu / 1e6);

  t0 = std::chrono::steady_clock::now();
  WindowSums w;
  Window_Sums_Start(w, scores, n, 97);
  double check = 0;
  for (int s = 0; s < n; s++) {
    Window_Sums_Advance(w, scores, s);
    double v[7];
    for (int k = 0; k < 7; k++) v[k] = w.Sum[k];
    Normalize_Scores(v, 1);
    check += v[0];
  }
  printf("Window_Sums + Normalize_Scores (window 97, mode 1): %.3f s (mean share of +1: %.4f)\n",
         Seconds_Since(t0), n ? check / n : 0.0);
  return 0;
}
