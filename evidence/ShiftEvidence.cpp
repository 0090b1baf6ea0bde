#include "evidence/ShiftEvidence.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// The parse may move an aligned frameshift this many bases either way: the
// alignment places it at a codon, the error may lie anywhere in a run of
// equal bases or in a codon that reads alike in both frames.
const int Shift_Reach = 4;
// Gene ends are left free this near the ends of an alignment, where the last
// codons may be aligned by chance and where a neighbour on the same strand
// may overlap the aligned gene (by 60 nt and more in many genomes).
const int Stretch_Margin = 90;
// Shifts without evidence are barred from the whole alignment and this far
// beyond its ends: a gene that a protein covers to its end does not read on
// past its stop codon into the next one.
const int Shift_Bar_Reach = 30;
// ... but for the last bases of two alignments of opposite strands whose 3'
// ends lie this near each other. The parse has no room for two genes of
// opposite strands that overlap at their 3' ends, as real genes often do by a
// few bases; it makes room by shifting out of one of them just before its
// end, and the review of the final genes undoes such a shift (a tail of at
// most 45 bases). Barred there, the parse drops one of the two genes instead.
// Elsewhere a free end would let a gene read on into its neighbour.
const int Shift_Free_Tail = 45;
const int Tail_Pair_Reach = 60;
// Consecutive hits of one protein are chained when the second begins on the
// protein at most Chain_Overlap residues before the first ends and at most
// Chain_Gap residues after, and on the record at most Chain_Overlap_Bases
// before and Chain_Gap_Bases after.
const long Chain_Overlap = 20, Chain_Gap = 30;
const long Chain_Overlap_Bases = 60, Chain_Gap_Bases = 120;
// Shifts of one kind closer than this are one shift.
const int Same_Shift_Reach = 10;
// A shift is no evidence where a higher-scoring alignment of its strand
// reads through its place, this many bases at least on either side, with no
// shift of its own as near: the better homolog says the gene holds no break
// there, and the weaker one bought a few residues with a shift (a
// paralogue, or a homolog whose own gene is broken). A better alignment
// with a shift of its own close by places the break itself.
const int Overrule_Margin = 60;
// The score of a shift where a protein aligns one: far above the run's
// score, yet dear enough that the parse takes one shift, not several.
const float Evidence_Shift_Score = -4;

// Position along the hit's reading direction.
long Along(const Protein_Hit& h, long q) { return h.Reverse() ? -q : q; }

// An alignment as the overruling test reads it: its stretch, strand, score
// and the places of its own shifts (First .. Last of a shared array).
struct Hit_Span {
  int Left, Right;
  bool Reverse;
  double Bitscore;
  size_t First, Last;
};

// Whether an alignment that scores higher than the shift's reads through its
// place with no shift of its own near it (spans sorted by Left, longest_span
// the widest of them).
bool Overruled(const Evidence_Shift& s, const std::vector<Hit_Span>& spans, const std::vector<int>& shift_places,
               int longest_span)
{
  auto it = std::lower_bound(spans.begin(), spans.end(), s.Position - longest_span,
                             [](const Hit_Span& h, int p) { return h.Left < p; });
  for (; it != spans.end() && it->Left <= s.Position - Overrule_Margin; ++it) {
    if (it->Reverse != s.Reverse || it->Bitscore <= s.Bitscore || it->Right < s.Position + Overrule_Margin) continue;
    bool own_shift = false;
    for (size_t k = it->First; k < it->Last && !own_shift; k++)
      own_shift = std::abs(shift_places[k] - s.Position) <= Overrule_Margin;
    if (!own_shift) return true;
  }
  return false;
}

}  // namespace

bool Collect_Evidence(const std::vector<const Protein_Hit*>& hits, int n, Record_Evidence& out, std::string& error)
{
  out.Shifts.clear();
  out.Stretches.clear();
  for (std::vector<int>& starts : out.Protein_Starts) starts.clear();
  std::vector<Evidence_Shift> found;
  std::vector<const Protein_Hit*> usable;
  std::vector<Aligned_Shift> aligned;
  std::vector<Hit_Span> spans;
  std::vector<int> shift_places;
  for (const Protein_Hit* h : hits) {
    if (std::max(h->Query_Start, h->Query_End) > n) {
      error = "line " + std::to_string(h->Line) + " reaches past the end of record " + h->Query + " (" +
              std::to_string(n) + " nt)";
      return false;
    }
    if (h->Evalue > Evidence_Max_Evalue || h->Identity < Evidence_Min_Identity ||
        h->Subject_End - h->Subject_Start + 1 < Evidence_Min_Residues)
      continue;
    if (!Cigar_Shifts(*h, aligned, error)) {
      error = "line " + std::to_string(h->Line) + " " + error;
      return false;
    }
    usable.push_back(h);
    const int left = (int)std::min(h->Query_Start, h->Query_End) - 1;
    const int right = (int)std::max(h->Query_Start, h->Query_End) - 1;
    out.Stretches.push_back(Aligned_Stretch{left, right, h->Reverse()});
    if (h->Subject_Start == 1) out.Protein_Starts[h->Reverse()].push_back(h->Reverse() ? right : left);
    // The frames of the alignment: from its first codon, and from the codon
    // after each shift, to the next shift or its end.
    long begin = h->Query_Start - 1;
    for (size_t k = 0; k <= aligned.size(); k++) {
      const long end = k < aligned.size() ? aligned[k].Position : h->Query_End - 1;
      const int frame = h->Reverse() ? 3 + (int)((n - 1 - begin) % 3) : (int)(begin % 3);
      out.Frames.push_back(Aligned_Frame{(int)std::min(begin, end), (int)std::max(begin, end), frame});
      if (k < aligned.size()) begin = aligned[k].Resume;
    }
    spans.push_back(Hit_Span{left, right, h->Reverse(), h->Bitscore, shift_places.size(), 0});
    for (const Aligned_Shift& a : aligned) {
      const int p = (int)a.Position;
      found.push_back(Evidence_Shift{p, a.Insertion, std::max(0, p - Shift_Reach), std::min(n - 1, p + Shift_Reach),
                                     h->Reverse(), h->Subject, h->Identity, a.Protein_Position, h->Bitscore});
      shift_places.push_back(p);
    }
    spans.back().Last = shift_places.size();
  }

  // Hits of one protein on one strand, in protein order, that change frame
  // from one to the next.
  std::map<std::pair<std::string, bool>, std::vector<const Protein_Hit*>> groups;
  for (const Protein_Hit* h : usable) groups[{h->Subject, h->Reverse()}].push_back(h);
  for (auto& group : groups) {
    std::vector<const Protein_Hit*>& g = group.second;
    std::sort(g.begin(), g.end(), [](const Protein_Hit* a, const Protein_Hit* b) {
      return a->Subject_Start != b->Subject_Start ? a->Subject_Start < b->Subject_Start : a->Line < b->Line;
    });
    for (size_t k = 0; k + 1 < g.size(); k++) {
      const Protein_Hit& a = *g[k];
      const Protein_Hit& b = *g[k + 1];
      if (b.Subject_Start < a.Subject_End - Chain_Overlap || b.Subject_Start > a.Subject_End + Chain_Gap) continue;
      const long end = Along(a, a.Query_End), begin = Along(b, b.Query_Start);
      if (begin < end - Chain_Overlap_Bases || begin > end + Chain_Gap_Bases) continue;
      // Where b's first codon would begin if the record had no error between them.
      const long expected = end + 1 + 3 * (b.Subject_Start - a.Subject_End - 1);
      const long offset = ((begin - expected) % 3 + 3) % 3;
      if (offset == 0) continue;
      const long lo = std::min(end, begin), hi = std::max(end, begin);
      // Back to record coordinates (0-based).
      long from = a.Reverse() ? -hi - 1 : lo - 1, to = a.Reverse() ? -lo - 1 : hi - 1;
      from = std::max(0L, from - Shift_Reach);
      to = std::min((long)n - 1, to + Shift_Reach);
      found.push_back(Evidence_Shift{(int)((from + to) / 2), offset == 1, (int)from, (int)to, a.Reverse(), a.Subject,
                                     std::min(a.Identity, b.Identity), b.Subject_Start, a.Bitscore + b.Bitscore});
    }
  }

  std::sort(spans.begin(), spans.end(), [](const Hit_Span& a, const Hit_Span& b) { return a.Left < b.Left; });
  int longest_span = 0;
  for (const Hit_Span& h : spans) longest_span = std::max(longest_span, h.Right - h.Left);
  found.erase(std::remove_if(found.begin(), found.end(),
                             [&](const Evidence_Shift& s) { return Overruled(s, spans, shift_places, longest_span); }),
              found.end());

  // One shift per place and kind: the one of the best-scoring alignment, over
  // the places that all of them allow.
  std::sort(found.begin(), found.end(), [](const Evidence_Shift& a, const Evidence_Shift& b) {
    return a.Position != b.Position ? a.Position < b.Position : a.Insertion < b.Insertion;
  });
  for (const Evidence_Shift& s : found) {
    Evidence_Shift* same = nullptr;
    for (auto it = out.Shifts.rbegin(); it != out.Shifts.rend() && s.Position - it->Position <= Same_Shift_Reach; ++it)
      if (it->Insertion == s.Insertion) {
        same = &*it;
        break;
      }
    if (!same) {
      out.Shifts.push_back(s);
      continue;
    }
    const int from = std::min(same->From, s.From), to = std::max(same->To, s.To);
    if (s.Bitscore > same->Bitscore) *same = s;
    same->From = from;
    same->To = to;
  }
  for (std::vector<int>& starts : out.Protein_Starts) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  }
  return true;
}

void Apply_Evidence(const Record_Evidence& evidence, int n, std::vector<float>& insertion,
                    std::vector<float>& deletion, std::vector<uint8_t>& end_block)
{
  // end_block first marks where shifts are barred (Barred), then where they
  // stay free at the 3' end of an alignment (Free_Tail); the shifts are barred
  // where the one mark lies and the other does not, then the gene-end bits
  // take the byte's place.
  enum : uint8_t { Barred = 4, Free_Tail = 8 };
  end_block.assign((size_t)n + 1, 0);
  // The 3' ends of the alignments of each strand, in order.
  std::vector<int> ends[2];
  for (const Aligned_Stretch& s : evidence.Stretches) ends[s.Reverse].push_back(s.Reverse ? s.Left : s.Right);
  for (std::vector<int>& e : ends) std::sort(e.begin(), e.end());
  for (const Aligned_Stretch& s : evidence.Stretches) {
    for (int i = std::max(0, s.Left - Shift_Bar_Reach); i <= std::min(n, s.Right + Shift_Bar_Reach); i++)
      end_block[i] |= Barred;
    const int end = s.Reverse ? s.Left : s.Right;
    const std::vector<int>& other = ends[!s.Reverse];
    const auto near = std::lower_bound(other.begin(), other.end(), end - Tail_Pair_Reach);
    if (near == other.end() || *near > end + Tail_Pair_Reach) continue;
    const int tail_left = s.Reverse ? s.Left : s.Right - Shift_Free_Tail + 1;
    const int tail_right = s.Reverse ? s.Left + Shift_Free_Tail - 1 : s.Right;
    for (int i = std::max({0, tail_left, s.Left}); i <= std::min({n, tail_right, s.Right}); i++)
      end_block[i] |= Free_Tail;
  }
  for (int i = 0; i <= n; i++) {
    if ((end_block[i] & (Barred | Free_Tail)) == Barred) {
      insertion[i] = -INFINITY;
      deletion[i] = -INFINITY;
    }
    end_block[i] = 0;
  }
  for (const Aligned_Stretch& s : evidence.Stretches) {
    const uint8_t bit = s.Reverse ? 2 : 1;  // End_Block_Reverse, End_Block_Forward
    for (int i = std::max(0, s.Left + Stretch_Margin); i <= std::min(n, s.Right - Stretch_Margin); i++)
      end_block[i] |= bit;
  }
  for (const Evidence_Shift& s : evidence.Shifts) {
    std::vector<float>& score = s.Insertion ? insertion : deletion;
    for (int i = std::max(0, s.From); i <= std::min(n, s.To); i++) score[i] = std::max(score[i], Evidence_Shift_Score);
  }
}

const Evidence_Shift* Evidence_Near(const Record_Evidence& evidence, int position, bool insertion, int reach)
{
  const Evidence_Shift* best = nullptr;
  auto it = std::lower_bound(evidence.Shifts.begin(), evidence.Shifts.end(), position - reach,
                             [](const Evidence_Shift& s, int p) { return s.Position < p; });
  for (; it != evidence.Shifts.end() && it->Position <= position + reach; ++it)
    if (it->Insertion == insertion && (!best || std::abs(it->Position - position) < std::abs(best->Position - position)))
      best = &*it;
  return best;
}
