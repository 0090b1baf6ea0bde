#include "signals/Energy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/DataFile.h"
#include "common/Fatal.h"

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

// Loop energies by count, for loops opened on the boundary of the table,
// whose counts reach the string lengths (inside, runs stop at 3).
const int Max_Count = 16;
static_assert(Max_Window < Max_Count && Max_Pattern < Max_Count, "loop lookups cover every count");
float Bulge_Of[Max_Count];
float Internal_Of[Max_Count][Max_Count];

// Several windows go through the table side by side, one in each lane of
// a vector (4 lanes, or 8 where the processor has 256-bit vectors); every
// lane does exactly the single-precision operations of a window on its own,
// so the energies do not depend on the company or on the vector width.
template <int Lanes>
struct Lane_Types {
  typedef float Floats __attribute__((vector_size(4 * Lanes)));
  typedef int32_t Ints __attribute__((vector_size(4 * Lanes)));
};

// What one pattern needs, rebuilt only when the pattern text changes: for
// letter k (1-based) the window codes it pairs with (-1 for none), and the
// stacks of pattern letters k - 1, k over window codes w1, w2 at
// 5 * w1 + w2, +inf wherever a code is Other_Letter. Each thread keeps its
// own, so that threads may pair windows with different patterns.
const int Stack_Row_Width = (Other_Letter + 1) * (Other_Letter + 1);
thread_local char Cached_Pattern[Max_Pattern + 1];
thread_local int Cached_Length = 0;
thread_local bool Pattern_Ready = false;
// Tables loaded since the start: a thread's pattern built from older tables is stale.
std::atomic<int> Table_Generation{0};
thread_local int Pattern_Generation = -1;
thread_local int Partner_A[Max_Pattern + 1], Partner_B[Max_Pattern + 1];
thread_local float Stack_Row[Max_Pattern + 1][Stack_Row_Width];

// One cell of the duplex table in every lane: E0 ends in a pair, E1 in C1
// unpaired pattern letters, E2 in C2 unpaired window letters, E3 in an open
// internal loop of A3 pattern and B3 window letters.
template <int Lanes>
struct Cell {
  typename Lane_Types<Lanes>::Floats E0, E1, E2, E3;
  typename Lane_Types<Lanes>::Ints C1, C2, A3, B3;
};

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
  const int generation = Table_Generation.load(std::memory_order_relaxed);
  if (Pattern_Ready && Pattern_Generation == generation && strcmp(pattern, Cached_Pattern) == 0) return;
  Pattern_Generation = generation;
  int p = 0;
  for (; pattern[p]; p++) {
    if (pattern[p] >= 'A' && pattern[p] <= 'Z') pattern[p] += 'a' - 'A';
  }
  ZK_CHECK(p <= Max_Pattern, "Energy", "Duplex_Energy");
  memcpy(Cached_Pattern, pattern, p + 1);
  Cached_Length = p;
  int code[Max_Pattern + 1];
  for (int k = 1; k <= p; k++) {
    code[k] = Letters.Code[(unsigned char)pattern[k - 1]];
    int partners[2] = {-1, -1}, found = 0;
    for (int w = 0; w < 4; w++)
      if (Can_Pair(code[k], w)) partners[found++] = w;
    Partner_A[k] = partners[0];
    Partner_B[k] = partners[1];
  }
  std::fill(Stack_Row[1], Stack_Row[1] + Stack_Row_Width, Inf);  // nothing in front of the first letter
  for (int k = 2; k <= p; k++) {
    for (int i = 0; i < Stack_Row_Width; i++) {
      int w1 = i / 5, w2 = i % 5;
      bool known = code[k - 1] < 4 && code[k] < 4 && w1 < 4 && w2 < 4;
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
  Table_Generation.fetch_add(1, std::memory_order_relaxed);  // the stack rows come from the old table
}

bool Read_Stack_Table(FILE* f, double stack[256])
{
  for (int t = 0; t < 256; t++) {
    if (fscanf(f, "%lf", &stack[t]) != 1 || !Usable(stack[t])) return false;
  }
  return true;
}

bool Read_Loop_Table(FILE* f, double internal_loop[], double bulge[])
{
  static_assert(Max_Loop == Energy_Loop_Sizes, "one loop table size");
  // Each line: loop size, internal-loop energy, bulge energy, one more number.
  for (int s = 0; s < Max_Loop; s++) {
    int end = -1;
    if (fscanf(f, "%*d %lf %lf %*f%n", &internal_loop[s], &bulge[s], &end) != 2 || end < 0 ||
        !Usable(internal_loop[s]) || !Usable(bulge[s]))
      return false;
  }
  return true;
}

void Load_Energy_Tables()
{
  std::string directory = Data_Directory();
  double stack[256], internal_loop[Max_Loop], bulge[Max_Loop];

  FILE* f = Open_Data_File(directory.c_str(), "stack.dat", "r");
  if (!Read_Stack_Table(f, stack)) Bad_Energy_File("stack.dat");
  fclose(f);

  f = Open_Data_File(directory.c_str(), "loop.dat", "r");
  if (!Read_Loop_Table(f, internal_loop, bulge)) Bad_Energy_File("loop.dat");
  fclose(f);

  Set_Energy_Tables(stack, internal_loop, bulge);
}

namespace {

template <int Lanes>
__attribute__((always_inline)) inline void Duplex_Lanes(const char* const* windows, int count, float* energies)
{
  typedef typename Lane_Types<Lanes>::Floats Lane_Floats;
  typedef typename Lane_Types<Lanes>::Ints Lane_Ints;
  typedef ::Cell<Lanes> Cell;
  const int p = Cached_Length;
  // Row j of the table needs only row j - 1, so two rows are kept and used in
  // turn; they stay in the first-level cache.
  Cell Rows[2][Max_Pattern + 1];
  Lane_Ints Partner_A_Lanes[Max_Pattern + 1], Partner_B_Lanes[Max_Pattern + 1];
  for (int k = 1; k <= p; k++) {
    Partner_A_Lanes[k] = Lane_Ints{} + Partner_A[k];
    Partner_B_Lanes[k] = Lane_Ints{} + Partner_B[k];
  }
  const Lane_Floats inf = Lane_Floats{} + Inf, nought = Lane_Floats{};
  const Lane_Ints zero = Lane_Ints{}, one = zero + 1, three = zero + 3;
  const Lane_Floats bulge1 = Lane_Floats{} + Bulge[0], bulge2 = Lane_Floats{} + Bulge[1], bulge3 = Lane_Floats{} + Bulge[2];
  const Lane_Floats loop1 = Lane_Floats{} + Internal_Loop[0], loop2 = Lane_Floats{} + Internal_Loop[1],
                    loop3 = Lane_Floats{} + Internal_Loop[2];

  for (int first = 0; first < count; first += Lanes) {
    const int lanes = std::min(Lanes, count - first);

    // Window codes by row, lane by lane; rows beyond a window's end, and
    // lanes without a window, hold letters that pair with nothing.
    Lane_Ints W[Max_Window + 1];
    for (auto& row : W) row = zero + Other_Letter;
    int m = 0;
    for (int lane = 0; lane < lanes; lane++) {
      const char* window = windows[first + lane];
      int j = 0;
      for (; window[j]; j++) {
        ZK_CHECK(j < Max_Window, "Energy", "Duplex_Energy");
        W[j + 1][lane] = Letters.Code[(unsigned char)window[j]];
      }
      m = std::max(m, j);
    }

    Cell* up = Rows[0];
    up[0] = Cell{inf, nought, nought, nought, zero, zero, zero, zero};
    for (int k = 1; k <= p; k++) up[k] = Cell{inf, nought, inf, inf, zero + k, zero, zero, zero};

    Lane_Floats best = inf;
    for (int j = 1; j <= m; j++) {
      Cell* row = Rows[j & 1];
      row[0] = Cell{inf, inf, nought, inf, zero, zero + j, zero, zero};
      const Lane_Ints wj = W[j];

      // The stacks this row can use, looked up lane by lane.
      alignas(4 * Lanes) float stack[Max_Pattern + 1][Lanes];
      const Lane_Ints step = W[j - 1] * 5 + wj;
      for (int k = 2; k <= p; k++)
        for (int lane = 0; lane < Lanes; lane++) stack[k][lane] = Stack_Row[k][step[lane]];

      for (int k = 1; k <= p; k++) {
        const Cell& d = up[k - 1];  // (j - 1, k - 1)
        const Cell& u = up[k];      // (j - 1, k)
        const Cell& l = row[k - 1]; // (j, k - 1)
        Cell& c = row[k];

        // Each quantity takes its first finite candidate and then only a
        // strictly smaller one, written as selects.

        // One more unpaired pattern letter.
        const Lane_Floats l1 = l.C1 < three ? l.E1 : inf;
        const Lane_Ints grow1 = l1 < l.E0;
        c.E1 = grow1 ? l1 : l.E0;
        c.C1 = grow1 ? l.C1 + 1 : (l.E0 < inf) & one;

        // One more unpaired window letter.
        const Lane_Floats u2 = u.C2 < three ? u.E2 : inf;
        const Lane_Ints grow2 = u2 < u.E0;
        c.E2 = grow2 ? u2 : u.E0;
        c.C2 = grow2 ? u.C2 + 1 : (u.E0 < inf) & one;

        // An internal loop opens or grows; counts kept as a3 + 256 * b3.
        Lane_Floats e3 = d.E0;
        Lane_Ints ab = zero + (1 + 256);
        Lane_Ints take = l.E2 < e3;
        e3 = take ? l.E2 : e3;
        ab = take ? 1 + 256 * l.C2 : ab;
        take = u.E1 < e3;
        e3 = take ? u.E1 : e3;
        ab = take ? u.C1 + 256 : ab;
        take = (l.A3 < three) & (l.E3 < e3);
        e3 = take ? l.E3 : e3;
        ab = take ? l.A3 + 1 + 256 * l.B3 : ab;
        take = (u.B3 < three) & (u.E3 < e3);
        e3 = take ? u.E3 : e3;
        ab = take ? u.A3 + 256 * (u.B3 + 1) : ab;
        take = (d.A3 < three) & (d.B3 < three) & (d.E3 < e3);
        e3 = take ? d.E3 : e3;
        ab = take ? d.A3 + 1 + 256 * (d.B3 + 1) : ab;
        ab = e3 < inf ? ab : zero;
        c.E3 = e3;
        c.A3 = ab & 255;
        c.B3 = ab >> 8;

        // Loop energies closed by a pair here. A cell on the boundary has
        // the same counts in every lane, possibly long ones; inside the
        // table runs stop at 3 and an internal loop's shorter side is at
        // most 3, so three selects find every entry.
        Lane_Floats bulge_c1, bulge_c2, internal;
        if (j == 1 || k == 1) {
          bulge_c1 = Lane_Floats{} + Bulge_Of[d.C1[0]];
          bulge_c2 = Lane_Floats{} + Bulge_Of[d.C2[0]];
          internal = Lane_Floats{} + Internal_Of[d.A3[0]][d.B3[0]];
        } else {
          bulge_c1 = d.C1 == one ? bulge1 : d.C1 == 2 ? bulge2 : d.C1 == three ? bulge3 : inf;
          bulge_c2 = d.C2 == one ? bulge1 : d.C2 == 2 ? bulge2 : d.C2 == three ? bulge3 : inf;
          const Lane_Ints shorter = d.A3 < d.B3 ? d.A3 : d.B3;
          const Lane_Ints difference = d.A3 > d.B3 ? d.A3 - d.B3 : d.B3 - d.A3;
          const Lane_Floats half = __builtin_convertvector(difference, Lane_Floats) * 0.5f;
          const Lane_Floats asymmetry = half < 3.0f ? half : Lane_Floats{} + 3.0f;
          internal = (shorter == one ? loop1 : shorter == 2 ? loop2 : shorter == three ? loop3 : inf) + asymmetry;
        }

        // Pattern letter k pairs with window letter j, closing a bulge, an
        // internal loop or stacking on the pair before (the stack is +inf
        // unless that pair exists). Only the value matters, so a plain
        // minimum serves.
        Lane_Floats s = inf;
        if (k > 1) memcpy(&s, stack[k], sizeof s);
        Lane_Floats e0 = d.E1 + bulge_c1;
        Lane_Floats t = d.E2 + bulge_c2;
        e0 = t < e0 ? t : e0;
        t = d.E3 + internal;
        e0 = t < e0 ? t : e0;
        t = d.E0 + s;
        e0 = t < e0 ? t : e0;
        e0 = ((wj == Partner_A_Lanes[k]) | (wj == Partner_B_Lanes[k])) ? e0 : inf;
        c.E0 = e0;
        // Every E1 is a copy of some E0, so the smallest E0 is the smallest of both.
        best = e0 < best ? e0 : best;
      }
      up = row;
    }
    for (int lane = 0; lane < lanes; lane++) energies[first + lane] = best[lane] > 100 ? 4.0f : best[lane];
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void Duplex_Lanes_8(const char* const* windows, int count, float* energies)
{
  Duplex_Lanes<8>(windows, count, energies);
}
#endif

}  // namespace

void Duplex_Energies(char* pattern, const char* const* windows, int count, float* energies)
{
  Prepare_Pattern(pattern);
#if defined(__x86_64__) || defined(__i386__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    Duplex_Lanes_8(windows, count, energies);
    return;
  }
#endif
  Duplex_Lanes<4>(windows, count, energies);
}

float Duplex_Energy(char* pattern, const char* window)
{
  float energy;
  Duplex_Energies(pattern, &window, 1, &energy);
  return energy;
}
