// Protein hit files (12 tabular columns and a CIGAR) as zelkan-annotate reads
// them, turned into the frameshift evidence and scores of a short record.
#include <cmath>

#include "evidence/ShiftEvidence.h"
#include "fuzz/FuzzInput.h"

// Runs the whole evidence path on one input: hits are read, collected into shifts and aligned
// frames, then applied to flat penalty arrays. Either of the first two steps may refuse, but only
// with a one-line message. What they accept must stay inside the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Input_File file;
  const int n = 3000;
  std::vector<Protein_Hit> hits;
  std::string error;
  if (!Read_Protein_Hits(file.Path(data, size), hits, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) abort();
    return 0;
  }
  // These pointers lead into hits, which must not grow while they are in use.
  std::vector<const Protein_Hit*> all;
  for (const Protein_Hit& h : hits) all.push_back(&h);
  Record_Evidence evidence;
  if (!Collect_Evidence(all, n, evidence, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) abort();
    return 0;
  }
  for (const Evidence_Shift& s : evidence.Shifts)
    if (s.Position < 0 || s.Position >= n || s.From > s.To || s.From < 0 || s.To >= n) abort();
  for (const Aligned_Frame& f : evidence.Frames)
    if (f.Left < 0 || f.Right >= n || f.Left > f.Right || f.Frame_Index < 0 || f.Frame_Index > 5) abort();
  std::vector<float> insertion(n + 1, -20.0f), deletion(n + 1, -20.0f);
  // Starts empty and is read up to index n below, so Apply_Evidence must leave it at least n + 1
  // entries.
  std::vector<uint8_t> block;
  Apply_Evidence(evidence, n, insertion, deletion, block);
  for (int i = 0; i <= n; i++)
    if (std::isnan(insertion[i]) || std::isnan(deletion[i]) || insertion[i] > 0 || block[i] > 3) abort();
  return 0;
}
