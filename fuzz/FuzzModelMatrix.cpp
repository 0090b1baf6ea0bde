// The model matrix: three records read as the predictor loads them, widened to
// five letters, and used to index words of a small sequence.
#include "fuzz/FuzzInput.h"
#include "model/BStrArray.h"

static const DNASeq& Words()
{
  static const DNASeq seq = DNASeq::From_Letters("acgtnacgttgcaRYacgtacgtaaccggttnn");
  return seq;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FILE* f = Input_Stream(data, size);
  BString_Array models[3];
  bool ok = true;
  for (auto& model : models) {
    if (model.Read_Record(f)) {
      ok = false;
      break;
    }
    model.Add_N_Letter();
  }
  fclose(f);
  if (!ok) return 0;
  const DNASeq& seq = Words();
  long sum = 0;
  for (auto& model : models) {
    if ((int)model.Entries.size() != model.Num_Entries || model.Alphabet_Size != 5) abort();
    for (unsigned L = 0; L <= model.Max_Str_Len; L++)
      for (int p = 0; p + (int)L <= seq.Length; p++) {
        int i = model.String_To_Sub(&seq, p, L), j = model.AntiString_To_Sub(&seq, p, L);
        if (i < 0 || i >= model.Num_Entries || j < 0 || j >= model.Num_Entries) abort();
        sum += model.Get_Entry(i) + model.Get_Entry(j);
      }
  }
  return sum < 0;
}
