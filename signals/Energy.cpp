#include "signals/Energy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "driver/DataFile.h"
#include "driver/Fatal.h"

namespace {

const int Max_Pattern = 12;  // pattern letters the table holds
const int Max_Window = 14;   // window letters the table holds
const int Max_Loop = 30;     // loop sizes listed in "loop.dat"
const double Impossible_Stack = 9e9;
const float Inf = std::numeric_limits<float>::infinity();

// Letter codes: a 0, c 1, g 2, t 3; any other character 4, which pairs with nothing.
const int Other_Letter = 4;

struct LetterCodes {
  uint8_t Code[256];
  LetterCodes()
  {
    std::fill(Code, Code + 256, (uint8_t)Other_Letter);
    Code[(unsigned char)'a'] = 0;
    Code[(unsigned char)'c'] = 1;
    Code[(unsigned char)'g'] = 2;
    Code[(unsigned char)'t'] = 3;
  }
};
const LetterCodes Letters;

// Watson-Crick pairs and the G-U wobble, pattern letter x window letter.
bool Can_Pair(int a, int w)
{
  switch (a) {
    case 0: return w == 3;
    case 1: return w == 2;
    case 2: return w == 1 || w == 3;
    case 3: return w == 0 || w == 2;
    default: return false;
  }
}

// The tables as loaded, single precision.
float Stack[256];
float Internal_Loop[Max_Loop];
float Bulge[Max_Loop];

// Loop energies by the counts a cell can carry. Counts grow one at a time
// only while below 3; the boundary counts reach at most the string lengths.
const int Max_Count = 16;
static_assert(Max_Window < Max_Count && Max_Pattern < Max_Count, "loop lookups cover every count");
float Bulge_Of[Max_Count];
float Internal_Of[Max_Count][Max_Count];

// What one pattern needs, rebuilt only when the pattern text changes: for
// letter k (1-based) the set of window codes it pairs with, and the stacks
// of pattern letters k - 1, k over window codes w1, w2 at 4 * w1 + w2. Rows
// have room for w1 = Other_Letter so no lookup needs a test; those are +inf.
const int Stack_Row_Width = 4 * (Other_Letter + 1);
char Cached_Pattern[Max_Pattern + 1];
int Cached_Length = 0;
bool Pattern_Ready = false;
uint8_t Pairs_With[Max_Pattern + 1];
float Stack_Row[Max_Pattern + 1][Stack_Row_Width];

// One cell of the duplex table: E0 ends in a pair, E1 in C1 unpaired pattern
// letters, E2 in C2 unpaired window letters, E3 in an open internal loop of
// A3 pattern and B3 window letters.
struct Cell {
  float E0, E1, E2, E3;
  uint8_t C1, C2, A3, B3;
};

// Row j holds window position j, column k pattern position k. Row 0 and
// column 0 never change; the rest is overwritten by every call.
struct DuplexTable {
  Cell At[Max_Window + 1][Max_Pattern + 1];
  DuplexTable()
  {
    At[0][0] = Cell{Inf, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 1; k <= Max_Pattern; k++) At[0][k] = Cell{Inf, 0, Inf, Inf, (uint8_t)k, 0, 0, 0};
    for (int j = 1; j <= Max_Window; j++) At[j][0] = Cell{Inf, Inf, 0, Inf, 0, (uint8_t)j, 0, 0};
  }
};
DuplexTable Table;

[[noreturn]] void Bad_Energy_File(const char* name)
{
  fprintf(stderr, "ERROR:  Invalid energy file %s \n", name);
  exit(1);
}

// A value the recurrence can carry: +inf is an impossible step, but NaN or
// -inf would make every comparison meaningless.
bool Usable(double x) { return !std::isnan(x) && x != -std::numeric_limits<double>::infinity(); }

void Prepare_Pattern(char* pattern)
{
  if (Pattern_Ready && strcmp(pattern, Cached_Pattern) == 0) return;
  int p = 0;
  for (; pattern[p]; p++) {
    if (pattern[p] >= 'A' && pattern[p] <= 'Z') pattern[p] += 'a' - 'A';
  }
  ZK_CHECK(p <= Max_Pattern, "Energy", "Duplex_Energy");
  memcpy(Cached_Pattern, pattern, p + 1);
  Cached_Length = p;
  uint8_t code[Max_Pattern + 1];
  for (int k = 1; k <= p; k++) {
    code[k] = Letters.Code[(unsigned char)pattern[k - 1]];
    Pairs_With[k] = 0;
    for (int w = 0; w < 4; w++)
      if (Can_Pair(code[k], w)) Pairs_With[k] |= 1 << w;
  }
  std::fill(Stack_Row[1], Stack_Row[1] + Stack_Row_Width, Inf);  // nothing in front of the first letter
  for (int k = 2; k <= p; k++) {
    for (int i = 0; i < Stack_Row_Width; i++) {
      int w1 = i / 4, w2 = i % 4;
      bool known = code[k - 1] < 4 && code[k] < 4 && w1 < 4;
      Stack_Row[k][i] = known ? Stack[64 * code[k - 1] + 16 * code[k] + 4 * w1 + w2] : Inf;
    }
  }
  Pattern_Ready = true;
}

}  // namespace

void Set_Energy_Tables(const double stack[256], const double internal_loop[30], const double bulge[30])
{
  for (int t = 0; t < 256; t++) {
    ZK_CHECK(Usable(stack[t]), "Energy", "Set_Energy_Tables");
    Stack[t] = stack[t] >= Impossible_Stack ? Inf : (float)stack[t];
  }
  for (int s = 0; s < Max_Loop; s++) {
    ZK_CHECK(Usable(internal_loop[s]) && Usable(bulge[s]), "Energy", "Set_Energy_Tables");
    Internal_Loop[s] = (float)internal_loop[s];
    Bulge[s] = (float)bulge[s];
  }
  Bulge_Of[0] = Inf;
  for (int s = 1; s < Max_Count; s++) Bulge_Of[s] = Bulge[std::min(s, Max_Loop) - 1];
  for (int a = 0; a < Max_Count; a++) {
    for (int b = 0; b < Max_Count; b++) {
      if (a == 0 || b == 0) {
        Internal_Of[a][b] = Inf;
        continue;
      }
      // The shorter side selects the entry; the asymmetry costs 0.5 per
      // letter of difference, at most 3.
      float asymmetry = (float)std::min(3.0, 0.5 * std::abs(a - b));
      Internal_Of[a][b] = Internal_Loop[std::min({a, b, Max_Loop}) - 1] + asymmetry;
    }
  }
  Pattern_Ready = false;  // the stack rows come from the old table
}

void Load_Energy_Tables()
{
  const char* directory = getenv("ZELKAN_DIR");
  double stack[256], internal_loop[Max_Loop], bulge[Max_Loop];

  FILE* f = Open_Data_File(directory, "stack.dat", "r");
  for (int t = 0; t < 256; t++) {
    if (fscanf(f, "%lf", &stack[t]) != 1 || !Usable(stack[t])) Bad_Energy_File("stack.dat");
  }
  fclose(f);

  // Each line: loop size, internal-loop energy, bulge energy, one more number.
  f = Open_Data_File(directory, "loop.dat", "r");
  for (int s = 0; s < Max_Loop; s++) {
    int end = -1;
    if (fscanf(f, "%*d %lf %lf %*f%n", &internal_loop[s], &bulge[s], &end) != 2 || end < 0 ||
        !Usable(internal_loop[s]) || !Usable(bulge[s]))
      Bad_Energy_File("loop.dat");
  }
  fclose(f);

  Set_Energy_Tables(stack, internal_loop, bulge);
}

float Duplex_Energy(char* pattern, const char* window)
{
  Prepare_Pattern(pattern);
  const int p = Cached_Length;

  uint8_t w[Max_Window + 1];
  w[0] = Other_Letter;  // no letter in front of the window: stack rows give +inf
  int m = 0;
  for (; window[m]; m++) {
    ZK_CHECK(m < Max_Window, "Energy", "Duplex_Energy");
    w[m + 1] = Letters.Code[(unsigned char)window[m]];
  }

  // Every E1 is a copy of some E0 of the same row, so the smallest E0 is the
  // smallest of both.
  float best = Inf;
  for (int j = 1; j <= m; j++) {
    const Cell* up = Table.At[j - 1];
    Cell* row = Table.At[j];
    const int wj = w[j];
    const int step = 4 * w[j - 1] + wj;
    for (int k = 1; k <= p; k++) {
      const Cell& d = up[k - 1];  // (j - 1, k - 1)
      const Cell& u = up[k];      // (j - 1, k)
      const Cell& l = row[k - 1]; // (j, k - 1)
      Cell& c = row[k];

      // One more unpaired pattern letter.
      float e1 = Inf;
      int c1 = 0;
      if (l.E0 < e1) e1 = l.E0, c1 = 1;
      if (l.C1 < 3 && l.E1 < e1) e1 = l.E1, c1 = l.C1 + 1;

      // One more unpaired window letter.
      float e2 = Inf;
      int c2 = 0;
      if (u.E0 < e2) e2 = u.E0, c2 = 1;
      if (u.C2 < 3 && u.E2 < e2) e2 = u.E2, c2 = u.C2 + 1;

      // An internal loop opens or grows.
      float e3 = Inf;
      int a3 = 0, b3 = 0;
      if (d.E0 < e3) e3 = d.E0, a3 = 1, b3 = 1;
      if (l.E2 < e3) e3 = l.E2, a3 = 1, b3 = l.C2;
      if (u.E1 < e3) e3 = u.E1, a3 = u.C1, b3 = 1;
      if (l.A3 < 3 && l.E3 < e3) e3 = l.E3, a3 = l.A3 + 1, b3 = l.B3;
      if (u.B3 < 3 && u.E3 < e3) e3 = u.E3, a3 = u.A3, b3 = u.B3 + 1;
      if (d.A3 < 3 && d.B3 < 3 && d.E3 < e3) e3 = d.E3, a3 = d.A3 + 1, b3 = d.B3 + 1;

      // Pattern letter k pairs with window letter j, closing a bulge, an
      // internal loop or stacking on the pair before.
      float e0 = Inf;
      if (Pairs_With[k] >> wj & 1) {
        float t = d.E1 + Bulge_Of[d.C1];
        if (t < e0) e0 = t;
        t = d.E2 + Bulge_Of[d.C2];
        if (t < e0) e0 = t;
        t = d.E3 + Internal_Of[d.A3][d.B3];
        if (t < e0) e0 = t;
        t = d.E0 + Stack_Row[k][step];  // +inf unless the pair before is finite
        if (t < e0) e0 = t;
        if (e0 < best) best = e0;
      }

      c = Cell{e0, e1, e2, e3, (uint8_t)c1, (uint8_t)c2, (uint8_t)a3, (uint8_t)b3};
    }
  }
  return best > 100 ? 4.0f : best;
}
