/*
 * Prints the prediction held in path, one state byte per position, whose top two bits mark a
 * frameshift. Print_Gene_List turns changes between neighbouring bytes into genes and writes each
 * one as it closes, with translations on a stream of their own or on standard output;
 * Print_Detailed_Table prints one line per base. Path positions count from 0 and printed ones from
 * 1 plus par.Offset, so the code keeps converting between the two.
 */
#include "driver/Report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/DataFile.h"
#include "parse/Parse.h"
#include "plot/Plot.h"

// Translation records go to standard output when the sequence came from there.
static FILE* Open_Translation_Stream(const RunParameters& par)
{
  if (par.DNA_File.empty()) return stdout;
  std::string name = par.DNA_File + ".tra";
  Check_Name_Length(name, "Translation file");
  return Open_Data_File(nullptr, name.c_str(), "w");
}

// Leftwards search for the first reverse-strand stop codon whose first base is
// at q, q - 3, ...; returns the position before it, or -1 when there is none.
static int Reverse_Stop_Before(const DNASeq& seq, int q, bool tga_is_sense)
{
  // A reverse codon covers q, q - 1 and q - 2, so q - 1 is also its leftmost base counted from 1:
  // a stop at q = 20 covers printed bases 19 to 21 and gives 19.
  for (; q >= 0; q -= 3)
    if (seq.Stop_Probability(q, -1, tga_is_sense) != 0) return q - 1;
  return -1;
}

// Reads path[0] to path[n], so path needs n + 1 entries. Frames are tracked separately, so genes
// in different frames can be open together.
void Print_Gene_List(const DNASeq& seq, const unsigned char* path, const RunParameters& par)
{
  const int n = seq.Length;
  const int o = par.Offset;
  const bool tga = par.TGA_Is_Sense;
  if (par.Listing_Format == 'h') {
    puts("<HTML><TITLE>Zelkan</TITLE><BODY>");
    puts("<CENTER><H1>Zelkan prediction</H1></CENTER>");
    puts("<center><listing>");
  }
  puts("\n   Start    End  Ph.\n");
  FILE* tra = par.Write_Translations ? Open_Translation_Stream(par) : nullptr;

  // open_at[k] is the position where the path entered frame k, 0 when it was there from the first
  // base and -1 while it is outside; by_shift[k] tells that a frameshift led into it.
  int open_at[7];
  bool by_shift[7];
  for (int k = 0; k < 7; k++) {
    open_at[k] = Is_In_Frame(path[0], Index_To_Frame(k)) ? 0 : -1;
    by_shift[k] = false;
  }

  for (int i = 1; i <= n; i++) {
    if (path[i] == path[i - 1]) continue;
    const int fs = path[i - 1] & 0xC0;
    for (int k = 0; k < 7; k++) {
      if (k == 3) continue;
      const int f = Index_To_Frame(k);
      if (Is_In_Frame(path[i], f) == Is_In_Frame(path[i - 1], f)) continue;
      if (open_at[k] == -1) {
        open_at[k] = i;
        by_shift[k] = fs != 0;
        continue;
      }
      const int s = open_at[k];
      // An end without a frameshift is widened by three bases, the codon just outside the path's
      // stretch. With offset 0, s = 10 and i = 100 the stretch is bases 11 to 100 and the line
      // says 8 to 103; an end at a frameshift keeps the bare 11 or 100.
      const int from = (s == 0 || by_shift[k]) ? s + o + 1 : s + o - 2;

      if (fs != 0 && !by_shift[k] && f > 0 && par.Extend_Frameshifted) {
        // The extra line follows the first fragment's own frame to its stop codon. p is a codon's
        // first base counted from 0: at the sequence start frame 2 begins at p = 1, and a stop at
        // p = 31 ends the line at 34.
        int p = from - o - 1;
        if (s == 0) {
          fputs("> ", stdout);
          p += f - 1;
        } else {
          fputs("  ", stdout);
        }
        while (p < n && seq.Stop_Probability(p, +1, tga) == 0) p += 3;
        if (p < n && p >= 1) printf("%6d %6d %2d\n", from, o + p + 3, f);
        else printf("%6d %6d %2d   >\n", from, n + o + 1, f);
      }

      fputs(s == 0 ? "> " : by_shift[k] ? "| " : "  ", stdout);
      const int to = fs != 0 ? o + i : o + i + 3;
      printf("%6d %6d", from, to);
      if (tra) {
        if (fs == 0 && !by_shift[k]) seq.Translate(tra, from, to, f, o);
        else fprintf(tra, "> %s (%d,%d) is frameshifted, please correct first\n", seq.Name.c_str(), from, to);
      }
      printf(" %2d", f);
      if (fs != 0) fputs("   |", stdout);
      putchar('\n');

      if (fs == 0 && by_shift[k] && f < 0 && par.Extend_Frameshifted) {
        // The mirror case for the reverse strand: base i + 2, counted from 0, is the printed end
        // of the gene, so steps of three from there stay in its frame.
        int b = Reverse_Stop_Before(seq, i + 2, tga);
        if (b < 1) printf("> %6d %6d %2d\n", o + 1, to, f);
        else printf("  %6d %6d %2d\n", o + b, to, f);
      }
      open_at[k] = -1;
      by_shift[k] = false;
    }
  }

  // Frames still open after the last base get no closing codon: they end at n and are marked with
  // a trailing >.
  for (int k = 0; k < 7; k++) {
    if (k == 3 || open_at[k] == -1) continue;
    const int s = open_at[k];
    const int f = Index_To_Frame(k);
    const int from = (s == 0 || by_shift[k]) ? s + o + 1 : s + o - 2;
    const int to = o + n;
    fputs(s == 0 ? "> " : by_shift[k] ? "| " : "  ", stdout);
    printf("%6d %6d %2d   >\n", from, to, f);
    if (tra && !by_shift[k]) seq.Translate(tra, from, to, f, o);
    if (by_shift[k] && f < 0) {
      // No start codon closes this fragment: search from the last codon of
      // the fragment's own frame, whose first base q has (n - 1 - q) mod 3 = -f - 1.
      int b = Reverse_Stop_Before(seq, n - 1 - (-f - 1), tga);
      if (b < 1) printf("> %6d %6d %2d   >\n", o + 1, to, f);
      else printf("  %6d %6d %2d   >\n", o + b, to, f);
    }
  }

  if (par.Listing_Format == 'h') {
    puts("</listing></center>");
    Print_Plot_List();
    puts("</body></html>");
  }
  if (tra && tra != stdout) {
    // The error flag is read before fclose ends the stream; fclose can still fail itself when it
    // flushes the last block.
    bool failed = ferror(tra) != 0;
    if (fclose(tra) != 0 || failed) {
      fflush(stdout);
      fprintf(stderr, "ERROR:  Could not write file %s.tra \n", par.DNA_File.c_str());
      exit(1);
    }
  }
}

// The window sums are carried from base to base, so i must rise one at a time. BR is read at i + 1
// and needs n + 1 entries.
void Print_Detailed_Table(const DNASeq& seq, const unsigned char* path, const CodingScores& scores,
                          const float* BF, const float* BR, const RunParameters& par)
{
  const int n = seq.Length;
  const bool tga = par.TGA_Is_Sense;
  WindowSums window;
  Window_Sums_Start(window, scores, n, par.Window);
  for (int i = 0; i < n; i++) {
    Window_Sums_Advance(window, scores, i);
    double v[7];
    // Normalising is done on a copy because window.Sum is carried on to the next position.
    memcpy(v, window.Sum, sizeof v);
    Normalize_Scores(v, par.Norm_Mode);
    printf("%6d %c%c ", par.Offset + i + 1, seq.Letter(i), seq.Complement_Letter(i));
    Print_State_Label(path[i]);
    putchar((path[i] & 0x80) ? 'i' : (path[i] & 0x40) ? 'd' : ' ');
    for (double x : v) printf(" %.2f", x);
    // Forward frames count from the left end and reverse ones from the right: with n = 100, i = 4
    // gives 2 and -3.
    const int forward_frame = (i % 3) + 1;
    const int reverse_frame = -((n - i - 1) % 3) - 1;
    if (seq.Stop_Probability(i, +1, tga) != 0) printf(" %2d ", forward_frame);
    else fputs("  - ", stdout);
    if (seq.Stop_Probability(i, -1, tga) != 0) printf(" %2d ", reverse_frame);
    else fputs("  - ", stdout);
    if (BF[i] > 0) printf(" %2d %4.1f", forward_frame, log(BF[i]));
    else fputs("  -   -  ", stdout);
    if (BR[i + 1] > 0) printf(" %2d %4.1f", reverse_frame, log(BR[i + 1]));
    else fputs("  -   -", stdout);
    putchar('\n');
  }
}
