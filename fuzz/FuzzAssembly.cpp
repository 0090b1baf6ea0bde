// zelkan-annotate's assembly reader (every record, plain or gzip/bgzip, via
// htslib), then the stores the predictor and the trainer read.
#include "annotate/Assembly.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static Input_File file;
  std::vector<Assembly_Record> records;
  std::string error;
  if (!Read_Assembly(file.Path(data, size), records, error)) {
    if (error.empty()) abort();
    return 0;
  }
  for (const Assembly_Record& r : records) {
    if (r.Name.empty() || r.Bases == 0) abort();
    DNASeq seq = Record_Sequence(r);
    Genome_Record digits = Record_Digits(r);
    if (seq.Length != (int)r.Letters.size() || digits.Digits.size() != r.Letters.size()) abort();
  }
  return 0;
}
