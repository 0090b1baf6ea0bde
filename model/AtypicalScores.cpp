#include "model/AtypicalScores.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Stop codon read on the forward strand at p .. p + 2, or on the reverse
// strand (the reverse complement of p .. p + 2 is a stop).
bool Forward_Stop(const uint8_t* b, bool tga_is_sense)
{
  if (b[0] != Base_T) return false;
  return (b[1] == Base_A && (b[2] == Base_A || b[2] == Base_G)) || (!tga_is_sense && b[1] == Base_G && b[2] == Base_A);
}

bool Reverse_Stop(const uint8_t* b, bool tga_is_sense)
{
  if (b[2] != Base_A) return false;
  return (b[1] == Base_T && (b[0] == Base_T || b[0] == Base_C)) || (!tga_is_sense && b[1] == Base_C && b[0] == Base_T);
}

}  // namespace

void Mix_Atypical_Scores(const DNASeq& seq, CodingScores& scores, const CodingScores& atypical, double per_base,
                         bool tga_is_sense, int threads)
{
  const int n = seq.Length;
  // Bases as digits, 4 for an ambiguous letter (never part of a stop codon).
  std::vector<uint8_t> b(n + 2, 4);
  for (int i = 0; i < n; i++)
    if (!seq.Is_Ambiguous(i)) b[i] = (uint8_t)seq.Resolved_Code(i);
  const float w = (float)per_base;
  const float* nc = scores.C[6].data();
  // Each frame reads and writes its own arrays: frames go to the threads.
  auto frame = [&](int k) {
    float* c = scores.C[k].data();
    const float* a = atypical.C[k].data();
    // First base of the frame's codons: i = k for the forward frames; for
    // reverse frame -1, -2, -3 the codons end at n - 1, n - 2, n - 3 (mod 3).
    const int phase = k < 3 ? k : ((n - k) % 3 + 3) % 3;
    // Stretch boundaries: a forward stretch ends with its stop codon, a
    // reverse one begins with it.
    auto choose = [&](int from, int to) {
      double gain = 0, odds = 0;
      for (int i = from; i <= to; i++) {
        float d = a[i] + w - c[i];
        gain += d == d ? std::max(-20.0f, std::min(20.0f, d)) : 0.0f;
        d = a[i] + w - nc[i];
        odds += d == d ? std::max(-20.0f, std::min(20.0f, d)) : 0.0f;
      }
      if (gain > 0 && odds > 0)
        for (int i = from; i <= to; i++) c[i] = a[i] + w;
    };
    int from = 0;
    for (int p = phase; p + 3 <= n; p += 3) {
      if (k < 3 && Forward_Stop(&b[p], tga_is_sense)) {
        choose(from, p + 2);
        from = p + 3;
      } else if (k >= 3 && Reverse_Stop(&b[p], tga_is_sense)) {
        if (p > from) choose(from, p - 1);
        from = p;
      }
    }
    if (from < n) choose(from, n - 1);
  };
  const int workers = std::max(1, std::min(threads, 6));
  std::vector<std::thread> pool;
  for (int t = 1; t < workers; t++)
    pool.emplace_back([&, t] {
      for (int k = t; k < 6; k += workers) frame(k);
    });
  for (int k = 0; k < 6; k += workers) frame(k);
  for (std::thread& t : pool) t.join();
}
