/*
 * Prints the stored sequence as FASTA text, either as nucleotides padded at the positions flagged
 * in path or as the amino acids of one frame on either strand.
 */
#include "sequence/SeqWriters.h"

static const int Line_Width = 50;

void Write_Corrected_Sequence(FILE* out, const DNASeq& seq, const unsigned char* path)
{
  fprintf(out, "> %s [corrected by Zelkan]\n", seq.Name.c_str());
  long long c = 0;
  auto put = [&](int ch) {
    putc_unlocked(ch, out);
    if (c % Line_Width == Line_Width - 1) putc_unlocked('\n', out);
    c++;
  };
  for (int i = 0; i < seq.Length; i++) {
    if (path[i] & 0x80) put('n'), put('n');
    put(seq.Letter(i));
    if (path[i] & 0x40) put('n');
  }
}

void DNASeq::Translate(FILE* out, int from, int to, int frame, int offset) const
{
  fprintf(out, "> [Translation of %s (%d-%d), frame %d]\n", Name.c_str(), from, to, frame);
  int n = Length;
  int f = (frame < 0 ? -frame : frame) - 1;
  int a = from - offset - 1, b = to - offset - 1;
  if (a < 0) a = 0;
  if (b >= n) b = n - 1;
  int mode = 0;
  if (frame < 0) {
    // Reverse frames count from the far end, so the range is mirrored: with n 10, 1..6 becomes
    // 3..8.
    int na = n - 1 - b, nb = n - 1 - a;
    a = na, b = nb, mode = 2;
  }
  int r = (f - a + 3) % 3;
  if (r != 0) a += r;
  // Makes b the last base of a whole codon, dropping up to two bases.
  r = (b - f + 4) % 3;
  if (r != 0) b -= r;
  int letters = 0;
  for (int p = a; p < b; p += 3) {
    int c1 = (*this)(p, mode), c2 = (*this)(p + 1, mode), c3 = (*this)(p + 2, mode);
    char aa = 'X';
    // A codon with several readings stays X even when they agree, as those of ctn do on L.
    if (Codon_Count(p, mode) == 1)
      aa = Genetic_Code[16 * Codes_Table.Resolved_Base[c1] + 4 * Codes_Table.Resolved_Base[c2] +
                        Codes_Table.Resolved_Base[c3]];
    putc_unlocked(aa, out);
    if (++letters % Line_Width == 0) putc_unlocked('\n', out);
  }
  putc_unlocked('\n', out);
}
