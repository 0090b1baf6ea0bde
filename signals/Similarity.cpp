#include "signals/Similarity.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "parse/Parse.h"
#include "plot/Plot.h"

namespace {

// The coding array of a reading frame, or -1 for a number that is no frame.
int Frame_Array(int frame) { return frame != 0 && frame >= -3 && frame <= 3 ? Frame_To_Index(frame) : -1; }

// A score in single precision; beyond its range it becomes an infinity.
float To_Float(double x)
{
  if (x > FLT_MAX) return HUGE_VALF;
  if (x < -FLT_MAX) return -HUGE_VALF;
  return (float)x;
}

// Plot row of frame array f: +1, +2, +3, then -1, -2, -3.
int Frame_Row(int f) { return f < 3 ? f + 1 : 2 - f; }

struct Hit {
  int First, Last;  // 1-based; a hit with First > Last covers nothing
  int Frame;        // simple layout: as read; tabular: 0 for forward, -1 for reverse until checked
  double Score;
};

// One hit of either layout; false when the next record does not deliver all
// its fields.
bool Read_Hit(FILE* f, bool tabular, Hit& hit)
{
  if (!tabular) {
    int score;
    if (fscanf(f, "%d %d %d %*s %d\n", &hit.First, &hit.Last, &score, &hit.Frame) != 4) return false;
    hit.Score = score;
    if (hit.Frame < 0) std::swap(hit.First, hit.Last);
    return true;
  }
  int start, end;
  if (fscanf(f, "%*s %*s %*s %*s %*s %*s %d %d %*s %*s %*s %lf\n", &start, &end, &hit.Score) != 3) return false;
  // Query coordinates running downwards mean the reverse strand. Compared as
  // unsigned, a negative coordinate never passes for a forward hit.
  bool forward = (unsigned)end >= (unsigned)start;
  hit.First = forward ? start : end;
  hit.Last = forward ? end : start;
  hit.Frame = forward ? 0 : -1;
  return true;
}

// Frame of a tabular hit from its positions, which are known to lie in 1..n.
int Tabular_Frame(const Hit& hit, int n)
{
  return hit.Frame == 0 ? (hit.First + 2) % 3 + 1 : -((n - hit.First + 1) % 3 + 1);
}

}  // namespace

void Apply_Similarity_Hits(const char* hit_file, bool tabular, int n, CodingScores& scores, double pseudo_count,
                           bool plots_wanted)
{
  std::vector<float> h[6];
  for (auto& a : h) a.assign(n, 0.0f);

  FILE* f = fopen(hit_file, "r");
  if (!f) {
    fprintf(stderr, "ERROR:  Could not open blast file \"%s\"\n", hit_file);
    exit(255);
  }
  fprintf(stderr, "Loading Blast hits...");
  fflush(stderr);

  Hit hit;
  while (Read_Hit(f, tabular, hit)) {
    if (hit.First <= 0 || hit.Last < 0 || hit.Last > n) {
      fprintf(stderr, "ERROR:  Invalid blast file \"%s\"\n", hit_file);
      exit(255);
    }
    if (tabular) hit.Frame = Tabular_Frame(hit, n);
    int frame = Frame_Array(hit.Frame);
    if (frame < 0) continue;  // no such reading frame: the hit says nothing
    // The score per position over the span of the hit; a hit of a single
    // position carries its whole score there.
    int span = std::abs(hit.Last - hit.First);
    float v = To_Float(hit.Score) / (float)(span > 0 ? span : 1);
    float* row = h[frame].data();
    for (int p = hit.First - 1; p <= hit.Last - 1; p++) {
      if (v > row[p]) row[p] = v;
    }
  }

  // A weight that is not positive lends the hits no weight at all.
  const double S = pseudo_count > 0 ? pseudo_count : 0;
  for (int frame = 0; frame < 6; frame++) {
    float* C = scores.C[frame].data();
    const float* row = h[frame].data();
    for (int p = 0; p < n; p++) {
      if (row[p] == 0) continue;
      double weight = S * row[p];
      // An unbounded weight means certainty, whose logarithm is 0.
      C[p] = std::isinf(weight) ? 0.0f : (float)log((100 * exp((double)C[p]) + weight) / (weight + 100));
      if (plots_wanted) Plot_Tick(p, Frame_Row(frame), 0.7, 2, 4);
    }
  }

  fprintf(stderr, "done\n");
  fclose(f);
}
