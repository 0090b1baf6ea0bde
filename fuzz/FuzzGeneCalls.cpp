// Genes read off any parse path, and the outputs made of them: every
// fragment lies inside the sequence, and the writers never read past it.
#include <cstring>

#include "annotate/GeneCalls.h"
#include "annotate/Outputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2) return 0;
  const int n = (int)size - 1;
  std::vector<unsigned char> path(data, data + size);
  std::vector<Gene_Call> genes;
  Call_Genes(path.data(), n, genes);
  std::string letters(n, 'a');
  for (int p = 0; p < n; p++) letters[p] = "acgtn"[data[p] % 5];
  Assembly_Record record;
  record.Name = "r";
  record.Letters = letters;
  std::string text;
  for (const Gene_Call& g : genes) {
    if (g.Fragments.empty() || g.Left < 0 || g.Right >= n || g.Left > g.Right) abort();
    for (const Gene_Fragment& f : g.Fragments)
      if (f.Left < 0 || f.Right >= n || f.Left > f.Right) abort();
    Gene_Report report;
    report.Call = g;
    report.Id = "r_1";
    Append_Gff3_Gene(text, "r", n, report, false);
    Append_Shift_Rows(text, record, report);
    Gene_Protein(letters, g, n, false);
  }
  return 0;
}
