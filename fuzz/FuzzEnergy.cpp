// The RNA energy tables: the input is "stack.dat", a zero byte, "loop.dat".
// Tables that are read are installed and used for a few duplexes.
#include <cmath>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "signals/Energy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const uint8_t* split = (const uint8_t*)memchr(data, 0, size);
  size_t stack_size = split ? (size_t)(split - data) : size;
  size_t loop_size = split ? size - stack_size - 1 : 0;
  double stack[256], internal_loop[Energy_Loop_Sizes], bulge[Energy_Loop_Sizes];
  FILE* f = Input_Stream(data, stack_size);
  bool ok = Read_Stack_Table(f, stack);
  fclose(f);
  if (!ok) return 0;
  f = Input_Stream(split ? split + 1 : data, loop_size);
  ok = Read_Loop_Table(f, internal_loop, bulge);
  fclose(f);
  if (!ok) return 0;
  Set_Energy_Tables(stack, internal_loop, bulge);
  static const char* const windows[] = {"aaggaggtgatcca", "ttttttttttttt", "aggagg", "ggaggaatgcgtac", "", "nnnnaggnn"};
  float energies[6];
  char pattern[] = "attcctcca";
  Duplex_Energies(pattern, windows, 6, energies);
  for (int k = 0; k < 6; k++) {
    char again[] = "ATTCCTCCA";
    float single = Duplex_Energy(again, windows[k]);
    if (std::isnan(energies[k]) || memcmp(&single, &energies[k], sizeof single) != 0) abort();
  }
  return 0;
}
