#include "annotate/Pieces.h"

#include <algorithm>
#include <cstdlib>

#include "parse/Parse.h"

std::vector<Record_Piece> Overlapping_Pieces(int n, int max_core, int margin)
{
  std::vector<Record_Piece> pieces;
  if (n <= 0) return pieces;
  const int count = std::max(1, (int)(((long long)n + max_core - 1) / max_core));
  for (int k = 0; k < count; k++) {
    const int core_left = (int)((long long)n * k / count), core_right = (int)((long long)n * (k + 1) / count);
    int start = k == 0 ? 0 : std::max(0, core_left - margin);
    start -= start % 3;
    int end = k + 1 == count ? n : std::min(n, core_right + margin);
    end += (n - end) % 3;
    pieces.push_back(Record_Piece{start, end - start, core_left, core_right});
  }
  return pieces;
}

int Join_Point(const Record_Piece& left, const unsigned char* left_path, const Record_Piece& right,
               const unsigned char* right_path, int reach, int agreement)
{
  const int center = left.Core_Right;
  // Bases that both parses cover, with the agreement span inside both.
  const int low = std::max({center - reach, right.Start + agreement, left.Start + agreement});
  const int high = std::min({center + reach, left.Start + left.Length - 1 - agreement,
                             right.Start + right.Length - 1 - agreement});
  if (low > high) return -1;
  // same[p - from] for p in from .. to: the parses agree at p.
  const int from = low - agreement, to = high + agreement;
  std::vector<int> run_end(to - from + 2, 0);  // first disagreeing base at or after p, as an offset
  run_end[to - from + 1] = to - from + 1;
  for (int p = to; p >= from; p--) {
    const int q = p - from;
    run_end[q] = left_path[p - left.Start] == right_path[p - right.Start] ? run_end[q + 1] : q;
  }
  int best = -1;
  // Scanning left to right, the start of the agreeing run that holds p.
  int run_start = 0;
  for (int p = from; p <= to; p++) {
    const int q = p - from;
    if (run_end[q] == q) {
      run_start = q + 1;
      continue;
    }
    if (p < low || p > high) continue;
    if (left_path[p - left.Start] != State_Intergenic) continue;
    if (q - run_start < agreement || run_end[q] - q <= agreement) continue;
    if (best < 0 || std::abs(p - center) < std::abs(best - center)) best = p;
  }
  return best;
}

void Piece_Gene_Calls(const unsigned char* path, const Record_Piece& piece, std::vector<Gene_Call>& genes)
{
  Call_Genes(path, piece.Length, genes);
  const int s = piece.Start;
  for (Gene_Call& g : genes) {
    g.Left += s;
    g.Right += s;
    for (Gene_Fragment& f : g.Fragments) f.Left += s, f.Right += s;
    for (Shift_Site& x : g.Shifts) x.Position += s;
  }
}

void Slice_Shift_Arrays(const Shift_Arrays& whole, int record_length, int start, int n, Shift_Arrays& out)
{
  auto slice = [&](const auto& from, auto& to) {
    if (from.empty()) to.clear();
    else to.assign(from.begin() + start, from.begin() + start + n + 1);
  };
  slice(whole.Insertion, out.Insertion);
  slice(whole.Deletion, out.Deletion);
  slice(whole.End_Block, out.End_Block);
  // A forward frame is the first base of its codons mod 3, counted from the
  // sequence's start; a reverse frame the same from its end.
  const int forward_move = start % 3, reverse_move = (record_length - start - n) % 3;
  out.Bonuses.clear();
  for (const Frame_Bonus& b : whole.Bonuses) {
    if (b.Right < start || b.Left >= start + n) continue;
    const int frame = b.Frame_Index < 3 ? (b.Frame_Index - forward_move + 3) % 3
                                        : 3 + (b.Frame_Index - 3 - reverse_move + 3) % 3;
    out.Bonuses.push_back(Frame_Bonus{b.Left - start, b.Right - start, frame, b.Score});
  }
}
