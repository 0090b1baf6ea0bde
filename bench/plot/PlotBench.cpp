// Time that the plot pages add to a run: every layer drawn over a synthetic
// stretch (1 Mb by default) with the default page geometry, then saved as PNG.
// Usage: plot_bench [length] [directory]   (directory default: a new temp dir)
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plot/Plot.h"

namespace {

double Seconds_Since(std::chrono::steady_clock::time_point t0)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
  const int n = argc > 1 ? atoi(argv[1]) : 1000000;
  std::string dir;
  if (argc > 2) {
    dir = argv[2];
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "zk_plot_bench_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer; pattern
    // then holds the real name.
    if (!mkdtemp(pattern.data())) return perror("mkdtemp"), 1;
    dir = pattern;
  }

  // Synthetic data of the shapes a run produces.
  std::mt19937 random(12345);
  // The generator's seed is fixed, so runs of the same length draw the same letters and can be
  // compared.
  std::string letters(n, 'a');
  const char bases[] = "acgt";
  for (char& c : letters) c = bases[random() & 3];
  DNASeq seq = DNASeq::From_Letters(letters.c_str());
  std::vector<float> BF(n + 1, 0), BR(n + 1, 0);
  // Same indexing as the real start arrays: a forward codon at i goes to i + 3, at most n, which
  // is why the arrays have n + 1 entries. A reverse codon reads down from i to i - 2, so it needs
  // i >= 2.
  for (int i = 0; i + 2 < n; i++) {
    BF[i + 3] = (float)(0.1 * seq.Start_Probability(i, +1, false));
    if (i >= 2) BR[i - 2] = (float)(0.1 * seq.Start_Probability(i, -1, false));
  }
  CodingScores scores;
  scores.Allocate(n);
  std::normal_distribution<float> noise(-1.4f, 0.2f);
  for (auto& c : scores.C)
    for (int i = 0; i < n; i++) c[i] = noise(random);
  std::vector<unsigned char> path(n + 1, 12);  // genes of 900 nt in turning frames, 300 nt apart
  // Gene 7 covers 8400 to 9299 with state 1; the last gene is cut at n.
  for (int g = 0; g * 1200 < n; g++)
    for (int i = g * 1200; i < g * 1200 + 900 && i < n; i++) path[i] = (unsigned char)(g % 6);

  const int window = 97, plot_length = 6000;
  std::printf("stretch %d nt, page length %d, files in %s\n", n, plot_length, dir.c_str());
  auto t_all = std::chrono::steady_clock::now();
  auto t = t_all;
  // The drawing calls below take no page argument: they work on the pages set up here, so this
  // call comes first and Save_Plot_Pages last. Each stage restarts t, while t_all runs through
  // them all.
  Setup_Plot_Pages(900, 300, 0, 0, n - 1, -1, plot_length, (dir + "/bench").c_str());
  std::printf("%-22s %8.3f s  (%d pages)\n", "pages and frames", Seconds_Since(t), Plot_Settings().Page_Count);

  t = std::chrono::steady_clock::now();
  Plot_GC(seq, window, 255);
  std::printf("%-22s %8.3f s\n", "GC curves", Seconds_Since(t));

  t = std::chrono::steady_clock::now();
  ExpectationRecord e{};
  for (int i = 0; i <= n; i++) {
    // Exactly one of the seven values is 0.9 and the other six share 0.1, so they sum to 1. The
    // peak moves every 1000 positions: at i = 2500 it is k = 5.
    for (int k = 0; k < 7; k++) e.Value[k] = (i / 1000 + k) % 7 == 0 ? 0.9 : 0.1 / 6;
    e.Value[7] = e.Value[8] = (i % 5000 == 0) ? 0.05 : 0.0;
    Plot_Posteriors(i, e, 255);
  }
  std::printf("%-22s %8.3f s\n", "posteriors", Seconds_Since(t));

  t = std::chrono::steady_clock::now();
  Plot_Parse(path.data(), n);
  std::printf("%-22s %8.3f s\n", "parse", Seconds_Since(t));

  t = std::chrono::steady_clock::now();
  Plot_Coding_Curves(scores, n, window, 1);
  std::printf("%-22s %8.3f s\n", "coding curves", Seconds_Since(t));

  t = std::chrono::steady_clock::now();
  Plot_Signals(seq, BF.data(), BR.data(), 0.5, 255, false);
  std::printf("%-22s %8.3f s\n", "stops and starts", Seconds_Since(t));

  t = std::chrono::steady_clock::now();
  Save_Plot_Pages();
  std::printf("%-22s %8.3f s\n", "PNG files", Seconds_Since(t));
  std::printf("%-22s %8.3f s\n", "total", Seconds_Since(t_all));

  // Deletes just the directory made here; one named on the command line keeps its files.
  if (argc <= 2) std::filesystem::remove_all(dir);
  return 0;
}
