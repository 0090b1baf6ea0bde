// Similarity hit files, the simple layout or (with HITS_TABULAR) the tabular
// one: read for a short sequence and folded into its frame scores.
#include <cmath>

#include "fuzz/FuzzInput.h"
#include "signals/Similarity.h"

#ifndef HITS_TABULAR
#define HITS_TABULAR false
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const int n = 240;
  FILE* f = Input_Stream(data, size);
  std::vector<Similarity_Hit> hits;
  std::string error;
  bool ok = Read_Similarity_Hits(f, "hits", HITS_TABULAR, n, hits, error);
  fclose(f);
  if (!ok) {
    if (error.compare(0, 7, "ERROR: ") != 0 || error.find('\n') != std::string::npos) abort();
    return 0;
  }
  CodingScores scores;
  scores.Allocate(n);
  for (auto& c : scores.C)
    for (int p = 0; p <= n; p++) c[p] = -0.5f;
  Fold_Similarity_Hits(hits, n, scores, 100, false);
  for (int frame = 0; frame < 6; frame++)
    for (int p = 0; p < n; p++)
      if (std::isnan(scores.C[frame][p]) || scores.C[frame][p] > 0) abort();
  return 0;
}
