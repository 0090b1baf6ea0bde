#include "signals/Similarity.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// Skips white space, counting the line feeds passed.
void Skip_Space(FILE* f, int& line)
{
  int c;
  while ((c = getc(f)) != EOF && isspace(c))
    if (c == '\n') line++;
  if (c != EOF) ungetc(c, f);
}

// One simple-layout hit: first, last, score, a word, frame. Fields are read
// one by one, as white-space separated tokens that may run over line ends;
// false when the next record does not deliver all its fields. line is the
// line of the first field.
bool Read_Simple_Hit(FILE* f, int& line, Similarity_Hit& hit)
{
  int score;
  Skip_Space(f, line);
  hit.Line = line;
  if (fscanf(f, "%d", &hit.First) != 1) return false;
  Skip_Space(f, line);
  if (fscanf(f, "%d", &hit.Last) != 1) return false;
  Skip_Space(f, line);
  if (fscanf(f, "%d", &score) != 1) return false;
  Skip_Space(f, line);
  if (fscanf(f, "%*s") == EOF) return false;
  Skip_Space(f, line);
  if (fscanf(f, "%d", &hit.Frame) != 1) return false;
  hit.Score = score;
  if (hit.Frame < 0) std::swap(hit.First, hit.Last);
  return true;
}

// A whole token as an integer. A number beyond the integer range is held to
// INT_MIN or INT_MAX, a position no sequence has.
bool Token_Int(const std::string& token, int& value)
{
  const char* text = token.c_str();
  char* end;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (end == text || *end != 0 || isspace((unsigned char)*text)) return false;
  value = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int)v;
  return true;
}

bool Token_Real(const std::string& token, double& value)
{
  int used = -1;
  return sscanf(token.c_str(), "%lf%n", &value, &used) == 1 && used == (int)token.size();
}

// Tabular layout, one hit a line: query, subject, identity, length,
// mismatches, gap openings, query start and end, subject start and end,
// e-value, bit score. Lines starting with '#' are comments; empty lines are
// skipped; fields after the twelfth are not read. 1: a hit, 0: the end of
// the hits (end of file, or a line whose positions or score are no numbers),
// -1: a line with fewer than twelve fields.
int Read_Tabular_Hit(FILE* f, int& line, Similarity_Hit& hit)
{
  std::vector<std::string> fields;
  for (;;) {
    int c = getc(f);
    if (c == EOF) return 0;
    line++;
    fields.clear();
    bool comment = false, in_token = false;
    for (; c != EOF && c != '\n'; c = getc(f)) {
      if (comment) continue;
      if (isspace(c)) {
        in_token = false;
        continue;
      }
      if (fields.empty() && c == '#') {
        comment = true;
        continue;
      }
      if (!in_token) fields.emplace_back();
      in_token = true;
      fields.back() += (char)c;
    }
    if (comment || fields.empty()) continue;
    if (fields.size() < 12) return -1;
    break;
  }
  int start, end;
  if (!Token_Int(fields[6], start) || !Token_Int(fields[7], end) || !Token_Real(fields[11], hit.Score)) return 0;
  // Query coordinates running downwards mean the reverse strand. Compared as
  // unsigned, a negative coordinate never passes for a forward hit.
  bool forward = (unsigned)end >= (unsigned)start;
  hit.First = forward ? start : end;
  hit.Last = forward ? end : start;
  hit.Frame = forward ? 0 : -1;
  hit.Line = line;
  return 1;
}

}  // namespace

// Frame of a tabular hit from its positions, which are known to lie in 1..n.
static int Tabular_Frame(const Similarity_Hit& hit, int n)
{
  return hit.Frame == 0 ? (hit.First + 2) % 3 + 1 : -((n - hit.First + 1) % 3 + 1);
}

bool Read_Similarity_Hits(FILE* f, const char* name, bool tabular, int n, std::vector<Similarity_Hit>& hits,
                          std::string& error)
{
  hits.clear();
  const std::string file = std::string("ERROR:  Invalid blast file \"") + name + "\"";
  int line = 1 - tabular;  // the tabular reader counts each line as it starts it
  Similarity_Hit hit;
  for (;;) {
    int got = tabular ? Read_Tabular_Hit(f, line, hit) : Read_Simple_Hit(f, line, hit);
    if (got == 0) break;
    if (got < 0) {
      error = file + ": line " + std::to_string(line) + " has fewer than 12 fields";
      return false;
    }
    if (hit.First <= 0 || hit.Last < 0 || hit.Last > n) {
      error = file;
      return false;
    }
    if (hit.First > n) {
      error = file + ": line " + std::to_string(hit.Line) + " holds a hit past the end of the sequence";
      return false;
    }
    if (tabular) hit.Frame = Tabular_Frame(hit, n);
    hits.push_back(hit);
  }
  return true;
}

void Apply_Similarity_Hits(const char* hit_file, bool tabular, int n, CodingScores& scores, double pseudo_count,
                           bool plots_wanted)
{
  FILE* f = fopen(hit_file, "r");
  if (!f) {
    fprintf(stderr, "ERROR:  Could not open blast file \"%s\"\n", hit_file);
    exit(255);
  }
  fprintf(stderr, "Loading Blast hits...");
  fflush(stderr);
  std::vector<Similarity_Hit> hits;
  std::string error;
  if (!Read_Similarity_Hits(f, hit_file, tabular, n, hits, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    exit(255);
  }
  Fold_Similarity_Hits(hits, n, scores, pseudo_count, plots_wanted);
  fprintf(stderr, "done\n");
  fclose(f);
}

void Fold_Similarity_Hits(const std::vector<Similarity_Hit>& hits, int n, CodingScores& scores, double pseudo_count,
                          bool plots_wanted)
{
  std::vector<float> h[6];
  for (auto& a : h) a.assign(n, 0.0f);
  for (const Similarity_Hit& hit : hits) {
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
}
