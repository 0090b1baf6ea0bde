#include "annotate/GeneCalls.h"

#include <algorithm>

#include "parse/Parse.h"

namespace {

// A fragment as the walk over the parse finds it, before it is clipped to
// the sequence and joined to its neighbours.
struct Open_Fragment {
  int Left, Right;  // may reach one codon past an end of the sequence
  int Frame;
  bool From_Start_Of_Sequence, To_End_Of_Sequence;
  bool Left_Shift, Right_Shift;
  int Shift_Flag;   // of the right end: 0x80 insertion, 0x40 deletion
  int Shift_Entry;  // path entry that carries it
};

// Frame index after a shift: an insertion moves forward frame f - 1 to f and
// reverse frame r + 1 to r; a deletion forward f + 1 to f, reverse r + 2 to r.
int Shifted_Frame(int frame, bool insertion)
{
  const bool reverse = frame < 0;
  const int index = (reverse ? -frame : frame) - 1;
  int next;
  if (!reverse) next = insertion ? (index + 1) % 3 : (index + 2) % 3;
  else next = insertion ? (index + 2) % 3 : (index + 1) % 3;
  return reverse ? -(next + 1) : next + 1;
}

}  // namespace

void Call_Genes(const unsigned char* path, int n, std::vector<Gene_Call>& genes)
{
  genes.clear();
  std::vector<Open_Fragment> found;
  int open_at[7];
  bool by_shift[7];
  for (int k = 0; k < 7; k++) {
    open_at[k] = Is_In_Frame(path[0], Index_To_Frame(k)) ? 0 : -1;
    by_shift[k] = false;
  }
  auto close = [&](int k, int i, int fs) {
    const int s = open_at[k];
    Open_Fragment f;
    f.Frame = Index_To_Frame(k);
    f.From_Start_Of_Sequence = s == 0 && !by_shift[k];
    f.Left_Shift = by_shift[k];
    f.Left = (s == 0 || by_shift[k]) ? s : s - 3;
    f.To_End_Of_Sequence = i > n;
    f.Right_Shift = fs != 0;
    f.Shift_Flag = fs;
    f.Shift_Entry = i - 1;
    if (i > n) f.Right = n - 1;
    else if (fs & Insertion_Flag) f.Right = i - 2;  // the extra base belongs to no codon
    else if (fs) f.Right = i - 1;
    else f.Right = i + 2;
    found.push_back(f);
    open_at[k] = -1;
    by_shift[k] = false;
  };
  for (int i = 1; i <= n; i++) {
    if (path[i] == path[i - 1]) continue;
    const int fs = path[i - 1] & (Insertion_Flag | Deletion_Flag);
    for (int k = 0; k < 7; k++) {
      if (k == 3) continue;
      const int f = Index_To_Frame(k);
      if (Is_In_Frame(path[i], f) == Is_In_Frame(path[i - 1], f)) continue;
      if (open_at[k] == -1) {
        open_at[k] = i;
        by_shift[k] = fs != 0;
      } else {
        close(k, i, fs);
      }
    }
  }
  for (int k = 0; k < 7; k++)
    if (k != 3 && open_at[k] != -1) close(k, n + 1, 0);

  // Join each fragment that ends at a shift to the fragment of the shifted
  // frame that begins right after it.
  std::sort(found.begin(), found.end(), [](const Open_Fragment& a, const Open_Fragment& b) {
    return a.Left != b.Left ? a.Left < b.Left : a.Frame < b.Frame;
  });
  std::vector<int> next(found.size(), -1);
  std::vector<bool> has_previous(found.size(), false);
  for (size_t a = 0; a < found.size(); a++) {
    const Open_Fragment& fa = found[a];
    if (!fa.Right_Shift) continue;
    const int frame = Shifted_Frame(fa.Frame, fa.Shift_Flag & Insertion_Flag);
    const int left = fa.Shift_Entry + 1;
    size_t b = std::lower_bound(found.begin(), found.end(), left,
                                [](const Open_Fragment& f, int x) { return f.Left < x; }) - found.begin();
    for (; b < found.size() && found[b].Left == left; b++) {
      const Open_Fragment& fb = found[b];
      if (fb.Left_Shift && !has_previous[b] && fb.Frame == frame) {
        next[a] = (int)b;
        has_previous[b] = true;
        break;
      }
    }
  }
  for (size_t a = 0; a < found.size(); a++) {
    if (has_previous[a]) continue;
    Gene_Call g;
    g.Reverse = found[a].Frame < 0;
    g.Open_Left = found[a].From_Start_Of_Sequence || found[a].Left < 0 || found[a].Left_Shift;
    for (int k = (int)a; k != -1; k = next[k]) {
      const Open_Fragment& f = found[k];
      Gene_Fragment piece{std::max(0, f.Left), std::min(n - 1, f.Right), f.Frame};
      if (piece.Left <= piece.Right) g.Fragments.push_back(piece);
      if (next[k] != -1) g.Shifts.push_back(Shift_Site{f.Shift_Entry, (f.Shift_Flag & Insertion_Flag) != 0});
      else g.Open_Right = f.To_End_Of_Sequence || f.Right > n - 1 || f.Right_Shift;
    }
    if (g.Fragments.empty()) continue;
    g.Left = g.Fragments.front().Left;
    g.Right = g.Fragments.back().Right;
    genes.push_back(std::move(g));
  }
  std::sort(genes.begin(), genes.end(), [](const Gene_Call& a, const Gene_Call& b) {
    if (a.Left != b.Left) return a.Left < b.Left;
    if (a.Right != b.Right) return a.Right < b.Right;
    return !a.Reverse && b.Reverse;
  });
}

int Fragment_Phase(const Gene_Fragment& f, int n)
{
  if (f.Frame > 0) return ((f.Frame - 1) - f.Left % 3 + 3) % 3;
  const int r = -f.Frame - 1;
  return ((r - (n - 1 - f.Right) % 3) % 3 + 3) % 3;
}

std::vector<Training_Stretch> Training_Stretches(const Gene_Call& g, int n)
{
  std::vector<Training_Stretch> out;
  if (g.Open_Left || g.Open_Right || g.Fragments.empty()) return out;
  if (g.Fragments.size() == 1) {
    out.push_back(Training_Stretch{g.Left, g.Right, g.Reverse});
    return out;
  }
  if ((int)g.Shifts.size() > Max_Training_Shifts) return out;
  for (const Gene_Fragment& f : g.Fragments)
    if (f.Right - f.Left + 1 < Min_Training_Fragment) return out;
  for (const Gene_Fragment& f : g.Fragments) {
    // The first whole codon from the fragment's 5' end, and as many whole
    // codons as follow it.
    const int phase = Fragment_Phase(f, n);
    int left = f.Left, right = f.Right;
    if (f.Frame > 0) left += phase;
    else right -= phase;
    const int codons = (right - left + 1) / 3;
    if (codons < 1) continue;
    if (f.Frame > 0) right = left + 3 * codons - 1;
    else left = right - 3 * codons + 1;
    out.push_back(Training_Stretch{left, right, g.Reverse});
  }
  return out;
}
