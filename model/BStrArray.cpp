#include "model/BStrArray.h"

#include <climits>
#include <cmath>
#include <new>

#include "common/Fatal.h"
#include "common/LargeArrays.h"

// The longest word a model may hold: its five-letter form must still be
// indexable by a signed 32-bit number ((5^13 - 1) / 4 = 305175781 entries).
// Scoring reads words of at most 9 letters, so this only refuses nonsense.
static const uint32_t Longest_Word_Len = 12;

// Entries are read in blocks of this many, so that a record that claims a huge
// table but ends early costs no more memory than the bytes it really holds.
static const size_t Read_Block = 1 << 20;

static uint32_t Swap_32(uint32_t x) { return __builtin_bswap32(x); }

// One 4-byte header field; a field cut off by the end of the file counts as 0.
static uint32_t Read_Field(FILE* in, bool swapped)
{
  uint32_t x;
  if (fread(&x, sizeof x, 1, in) != 1) return 0;
  return swapped ? Swap_32(x) : x;
}

static void Fill_Length_Offset(std::vector<int32_t>& offset, uint32_t M, int A)
{
  offset.resize(M + 1);
  for (uint32_t L = 0; L <= M; L++) offset[L] = (int)(pow(A, L) - 1) / (A - 1);
}

const char* const BString_Array::Incomplete_Record = "incomplete record";

BString_Array::BString_Array(FILE* in)
{
  const char* failed = Read_Record(in);
  if (!failed) return;
  if (failed == Incomplete_Record) {
    fprintf(stderr, "Incorrect Markov Model, exiting !\n");
    exit(1);
  }
  Check_Failed(failed, "BStrArray", "BString_Array::BString_Array(FILE*)");
}

const char* BString_Array::Read_Record(FILE* in)
{
  *this = BString_Array();
  // A word length above 9 means the record was written in the other byte order.
  uint32_t M = Read_Field(in, false);
  bool swapped = M > 9;
  if (swapped) M = Swap_32(M);
  int32_t A = (int32_t)Read_Field(in, swapped);
  int32_t N = (int32_t)Read_Field(in, swapped);

  // The power is taken in double precision and only converted once it is
  // known to fit, so that a damaged header cannot overflow or ask for gigabytes.
  double words = pow((double)A, (double)M + 1.0) - 1.0;
  bool sane = A > 1 && M <= Longest_Word_Len && words <= INT_MAX;
  if (!sane || N != (int)words / (A - 1)) return "N == int (pow (A, M + 1) - 1) / (A - 1)";
  // Word indices know only the four bases and N.
  if (A != 4 && A != 5) return "Alphabet_Size == 4 || Alphabet_Size == 5";

  Max_Str_Len = M;
  Alphabet_Size = A;
  Num_Entries = N;
  try {
    Fill_Length_Offset(Length_Offset, M, A);
    size_t got = 0;
    while (got < (size_t)N) {
      size_t want = std::min((size_t)N - got, Read_Block);
      Entries.resize(got + want);
      size_t read = fread(Entries.data() + got, sizeof(uint16_t), want, in);
      got += read;
      if (read < want) break;
    }
    if (got < (size_t)N) return Incomplete_Record;
  } catch (const std::bad_alloc&) {
    Out_Of_Memory("malloc");
  }
  if (swapped)
    for (auto& e : Entries) e = (uint16_t)((e >> 8) | (e << 8));
  return nullptr;
}

int BString_Array::String_To_Sub(const DNASeq* seq, unsigned pos, unsigned L) const
{
  if (L > Max_Str_Len)
    Check_Failed("L <= Max_Str_Len", "BStrArray", "int BString_Array::String_To_Sub(DNASeq*, unsigned int, unsigned int)");
  if (L == 0) return 0;
  const int A = Alphabet_Size;
  int value = 0;
  for (unsigned k = 0; k < L; k++) {
    int p = (int)(pos + k);
    int digit = (A == 5 && seq->Is_Ambiguous(p)) ? A - 1 : seq->Resolved_Code(p);
    value = value * A + digit;
  }
  return value + Length_Offset[L];
}

int BString_Array::AntiString_To_Sub(const DNASeq* seq, unsigned pos, unsigned L) const
{
  if (L > Max_Str_Len)
    Check_Failed("L <= Max_Str_Len", "BStrArray",
                 "int BString_Array::AntiString_To_Sub(DNASeq*, unsigned int, unsigned int)");
  if (L == 0) return 0;
  const int A = Alphabet_Size;
  int value = 0;
  for (unsigned k = L; k-- > 0;) {
    int p = (int)(pos + k);
    int digit = (A == 5 && seq->Is_Ambiguous(p)) ? A - 1 : 3 - seq->Resolved_Code(p);
    value = value * A + digit;
  }
  return value + Length_Offset[L];
}

// Widens a four-letter model to five letters. A context holding N gets, for
// each last letter, the rounded mean of the four contexts with a base in place
// of its lowest-order N; those lie earlier in the table, so contexts with
// several N are resolved one N at a time. A last letter N has probability 1.
void BString_Array::Add_N_Letter()
{
  if (Alphabet_Size != 4) return;
  const uint32_t M = Max_Str_Len;
  const int N5 = (int)(pow(5, M + 1) - 1) / 4;
  std::vector<uint16_t> E5;
  Assign_Large(E5, (size_t)N5, (uint16_t)0);
  const std::vector<uint16_t>& E4 = Entries;
  E5[0] = 65535;
  // The place p of the lowest-order N of every context of up to M - 1
  // letters (No_N when it holds none), from that of the context without its
  // last letter: c = 5 q + r has it at 0 when r is N, else one above q's.
  const uint8_t No_N = 255;
  int most_contexts = 1;
  for (uint32_t L = 1; L < M; L++) most_contexts *= 5;
  std::vector<uint8_t> lowest_n(most_contexts, No_N);
  for (int q = 0; 5 * q < most_contexts; q++)
    for (int r = 0; r < 5 && 5 * q + r < most_contexts; r++)
      lowest_n[5 * q + r] = r == 4 ? 0 : q == 0 || lowest_n[q] == No_N ? No_N : lowest_n[q] + 1;
  int power_of_5[Longest_Word_Len + 1];  // up to 5^M; a place is at most M - 2
  power_of_5[0] = 1;
  for (uint32_t k = 1; k <= M && k <= Longest_Word_Len; k++) power_of_5[k] = power_of_5[k - 1] * 5;
  size_t o = 1;
  int contexts = 1;  // 5^(L-1)
  for (uint32_t L = 1; L <= M; L++, contexts *= 5) {
    const int first = (contexts * 5 - 1) / 4;  // (5^L - 1) / 4
    for (int c = 0; c < contexts; c++) {
      const int g = first + 5 * c;
      if (lowest_n[c] != No_N) {
        const int d = power_of_5[lowest_n[c] + 1];
        for (int k = 0; k < 4; k++) {
          int sum = E5[g + k - 4 * d] + E5[g + k - 3 * d] + E5[g + k - 2 * d] + E5[g + k - d];
          E5[g + k] = (uint16_t)((sum + 2) / 4);
        }
      } else {
        for (int k = 0; k < 4; k++) E5[g + k] = E4[o + k];
        o += 4;
      }
      E5[g + 4] = 65535;
    }
  }
  Alphabet_Size = 5;
  Num_Entries = N5;
  Fill_Length_Offset(Length_Offset, M, 5);
  Entries.swap(E5);
}
