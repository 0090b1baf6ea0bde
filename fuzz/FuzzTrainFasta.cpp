// train-matrix's genome reader (plain or gzip FASTA, every record), then the
// first self-training gene set of the first record.
#include "fuzz/FuzzInput.h"
#include "training/SelfTraining.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Input_File file;
  std::vector<Genome_Record> records;
  std::string error;
  if (!Read_Genome(file.Path(data, size), records, error)) {
    if (error.empty() || !records.empty()) abort();
    return 0;
  }
  std::vector<Gene> genes;
  Find_Long_Orfs(records[0], 0, 2, genes);
  Gene_Tally tally;
  Keep_Clean_Genes(records, genes, tally);
  return 0;
}
