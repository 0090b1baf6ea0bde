/*
 * Turns nucleotide letters into 4-bit sets of bases and answers questions about codons and base
 * composition on either strand. Codes_Table is filled at start-up and the later lookups depend on
 * it. The start and stop probabilities gather three codes through Codon_Codes, then divide the
 * unambiguous triplets that pass by all those the codes allow.
 */
#include "sequence/DNASeq.h"

#include <cstring>

#include "common/Fatal.h"

const char Code_Letters[17] = "-acmgrsvtwyhkdbn";
const char Complement_Letters[17] = "-tgkcysbawrdmhvn";
const char Resolved_Letters[17] = "-accggccttcctgcc";
// Indexed by 16 * first + 4 * second + third base index; atg is 0 + 12 + 2 = 14, which holds M.
const char Genetic_Code[65] = "KNKNTTTTRSRSIIMIQHQHPPPPRRRRLLLLEDEDAAAAGGGGVVVV*Y*YSSSS*CWCLFLF";

static CodeTables Build_Code_Tables()
{
  CodeTables t{};
  t.Bit_A = 1 << Base_A;
  t.Bit_C = 1 << Base_C;
  t.Bit_G = 1 << Base_G;
  t.Bit_T = 1 << Base_T;
  for (int c = 0; c < 16; c++) {
    // Each base in the set is swapped for its partner: r holds a and g, 1 + 4 = 5, and becomes 8 +
    // 2 = 10, which is y.
    int comp = 0;
    if (c & t.Bit_A) comp |= t.Bit_T;
    if (c & t.Bit_T) comp |= t.Bit_A;
    if (c & t.Bit_C) comp |= t.Bit_G;
    if (c & t.Bit_G) comp |= t.Bit_C;
    t.Complement[c] = comp;
    t.Base_Count[c] = __builtin_popcount(c);
    switch (Resolved_Letters[c]) {
      case 'c': t.Resolved_Base[c] = Base_C; break;
      case 'g': t.Resolved_Base[c] = Base_G; break;
      case 't': t.Resolved_Base[c] = Base_T; break;
      default: t.Resolved_Base[c] = Base_A; break;
    }
  }
  const struct { char letter; const char* bases; } iupac[] = {
      {'a', "a"},   {'c', "c"},   {'g', "g"},   {'t', "t"},   {'r', "ag"},   {'y', "ct"},
      {'s', "cg"},  {'w', "at"},  {'k', "gt"},  {'m', "ac"},  {'b', "cgt"},  {'d', "agt"},
      {'h', "act"}, {'v', "acg"}, {'n', "acgt"}};
  for (const auto& e : iupac) {
    int code = 0;
    for (const char* b = e.bases; *b; b++)
      code |= *b == 'a' ? t.Bit_A : *b == 'c' ? t.Bit_C : *b == 'g' ? t.Bit_G : t.Bit_T;
    t.Letter_To[(unsigned char)e.letter] = code;
    t.Letter_To[(unsigned char)(e.letter - 'a' + 'A')] = code;
  }
  return t;
}

const CodeTables Codes_Table = Build_Code_Tables();

void DNASeq::Bad_Mode()
{
  printf("Error, call to DNASeq :: operator () with mode >2\n");
  fflush(stdout);
  exit(1);
}

DNASeq DNASeq::From_Letters(const char* letters, const char* name)
{
  DNASeq s;
  s.Name = name;
  int n = strlen(letters);
  // At least one element is requested, since malloc(0) may return null and an empty string would
  // then pass for exhausted memory.
  s.Capacity = n > 0 ? n : 1;
  s.Codes.reset((uint16_t*)malloc(sizeof(uint16_t) * s.Capacity));
  if (!s.Codes) Out_Of_Memory("malloc");
  for (int i = 0; i < n; i++) s.Codes[i] = s.Letter_To_Code((unsigned char)letters[i]);
  s.Length = n;
  s.Compute_Composition();
  return s;
}

int DNASeq::Letter_To_Code(int c) const
{
  int code = Codes_Table.Letter_To[c & 255];
  if (code) return code;
  fprintf(stderr, "Not a DNA character `%c' in string %s\n", c, Name.c_str());
  fprintf(stderr, "Replaced by `N'.\n");
  return 15;
}

double DNASeq::Pair_Frequency(int p) const
{
  if (p >= Length) return 0;
  int b = Resolved_Code(p);
  if (b == Base_A || b == Base_T) return (Composition[Base_A] + Composition[Base_T]) / 2;
  return (Composition[Base_G] + Composition[Base_C]) / 2;
}

void DNASeq::Write_Letters(int p, int len, char* out, bool resolved) const
{
  const char* letters = resolved ? Resolved_Letters : Code_Letters;
  if (len > 0) {
    for (int k = 0; k < len; k++) out[k] = letters[(*this)(p + k, 0)];
    out[len] = 0;
  } else {
    // A negative len walks down from p: p 10 and len -3 give the complements of 10, 9 and 8. out
    // needs room for |len| + 1 characters.
    for (int k = 0; k < -len; k++) out[k] = letters[(*this)(p - k, 1)];
    out[-len] = 0;
  }
}

void DNASeq::Codon_Codes(int p, int strand, int& c1, int& c2, int& c3) const
{
  if (strand > 0) {
    c1 = (*this)(p, 0);
    c2 = (*this)(p + 1, 0);
    c3 = (*this)(p + 2, 0);
  } else {
    // p is the codon's first base in forward coordinates, so a reverse codon covers p, p - 1 and p
    // - 2; mode 2 mirrors q back to p.
    int q = Length - 1 - p;
    c1 = (*this)(q, 2);
    c2 = (*this)(q + 1, 2);
    c3 = (*this)(q + 2, 2);
  }
}

static inline int Count_Of(int c) { return Codes_Table.Base_Count[c & 15]; }

double DNASeq::Start_Probability(int p, int strand, bool atg_only) const
{
  int c1, c2, c3;
  Codon_Codes(p, strand, c1, c2, c3);
  return Start_Probability_Of(c1, c2, c3, atg_only);
}

double DNASeq::Start_Probability_Of(int c1, int c2, int c3, bool atg_only)
{
  const CodeTables& t = Codes_Table;
  if (!(c3 & t.Bit_G) || !(c2 & t.Bit_T)) return 0;
  // The last two codes each add one passing reading, so only first bases are counted: ntg gives
  // 3/4, or 1/4 with atg_only.
  int pass = atg_only ? ((c1 & t.Bit_A) ? 1 : 0) : Count_Of(c1 & (t.Bit_A | t.Bit_G | t.Bit_T));
  return (double)pass / (Count_Of(c1) * Count_Of(c2) * Count_Of(c3));
}

double DNASeq::Start_Weight(int p, int strand) const
{
  int c1, c2, c3;
  Codon_Codes(p, strand, c1, c2, c3);
  const CodeTables& t = Codes_Table;
  double sum = 0;
  int count = 0;
  if (c1 & t.Bit_A) sum += 0.8, count++;
  if (c1 & t.Bit_G) sum += 0.1, count++;
  if (c1 & t.Bit_T) sum += 0.1, count++;
  // The average leaves out c: r gives (0.8 + 0.1) / 2 = 0.45. The second and third codes are not
  // tested here.
  return count ? sum / count : 0;
}

double DNASeq::Stop_Probability(int p, int strand, bool tga_is_sense) const
{
  int c1, c2, c3;
  Codon_Codes(p, strand, c1, c2, c3);
  return Stop_Probability_Of(c1, c2, c3, tga_is_sense);
}

double DNASeq::Stop_Probability_Of(int c1, int c2, int c3, bool tga_is_sense)
{
  const CodeTables& t = Codes_Table;
  if (!(c1 & t.Bit_T)) return 0;
  int pass = 0;
  if (c2 & t.Bit_A) pass += Count_Of(c3 & (t.Bit_A | t.Bit_G));
  // taa and tag are counted above, tga here: trr has four readings, three of them stops, or two
  // when tga_is_sense.
  if (!tga_is_sense && (c2 & t.Bit_G) && (c3 & t.Bit_A)) pass++;
  if (!pass) return 0;
  return (double)pass / (Count_Of(c1) * Count_Of(c2) * Count_Of(c3));
}

void DNASeq::Compute_Composition()
{
  long long per_code[16] = {0};
  for (int i = 0; i < Length; i++) per_code[Codes[i] & 15]++;
  Composition_From_Counts(per_code);
}

// Every base of a code counts once, so an n adds one to each of the four.
void DNASeq::Composition_From_Counts(const long long per_code[16])
{
  double count[4] = {0, 0, 0, 0};
  const int order[4] = {Base_A, Base_T, Base_G, Base_C};
  for (int c = 0; c < 16; c++)
    for (int b : order)
      if (c & (1 << b)) count[b] += per_code[c];
  // The divisor is bases counted, not positions: the letters "an" count a twice and the others
  // once, so a gets 2/5.
  double total = count[0] + count[1] + count[2] + count[3];
  for (int b = 0; b < 4; b++) Composition[b] = count[b] / total;
}
