// train-matrix's annotations: GFF3 (ANNOTATION_GFF3) or the gene table, read
// against two small records, then the checks that keep the clean genes.
#include "fuzz/FuzzInput.h"
#include "training/GeneSources.h"

// Each input goes through the one annotation reader chosen at build time, and the genes it accepts
// are filtered against the fixed records. The run aborts if a refusal has no message or a kept
// gene's sense digits are not whole codons.
static const std::vector<Genome_Record>& Records()
{
  static std::vector<Genome_Record> records = [] {
    std::vector<Genome_Record> r(2);
    r[0].Id = "chr1";
    r[1].Id = "plasmid";
    const char* dna = "ATGAAACGCATTAGCACCACCATTACCACCACCATCACCATTACCACAGGTAACGGTGCGGGCTGAATGTAA";
    // Passes 0 and 2 fill the first record, 1 and 3 the second, so each holds the 72 letters
    // twice, 144 in all.
    for (int k = 0; k < 4; k++)
      for (const char* c = dna; *c; c++) r[k % 2].Digits.push_back(Letter_Digit(*c));
    return r;
  }();
  return records;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Input_File file;
  std::vector<Gene> genes;
  Gene_Tally tally;
  std::string error;
#ifdef ANNOTATION_GFF3
  bool ok = Read_Gff3(file.Path(data, size), Records(), genes, tally, error);
#else
  bool ok = Read_Gene_Table(file.Path(data, size), Records(), genes, tally, error);
#endif
  if (!ok) {
    if (error.empty()) abort();
    return 0;
  }
  Keep_Clean_Genes(Records(), genes, tally);
  std::vector<uint8_t> sense;
  for (const Gene& g : genes) {
    Gene_Sense_Digits(Records()[g.Record], g, sense);
    if (sense.size() % 3 != 0) abort();
  }
  return 0;
}
