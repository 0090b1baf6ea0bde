/*
 * Turns gene calls and their shifts into output text: GFF3 lines, FASTA entries, frameshift table
 * rows and a corrected sequence. Nothing here opens a file; results are returned as strings or
 * appended to the caller's, so records can accumulate in one buffer. Positions are held 0-based
 * with both ends included and gain 1 only as they are written. Proteins are translated from the
 * corrected, strand-oriented bases, so frameshifts and strand are dealt with before any codon is
 * read.
 */
#include "annotate/Outputs.h"

#include <algorithm>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <cctype>

#include "sequence/DNASeq.h"

static const int Fasta_Width = 60;

static char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Ambiguity codes map to the code for the complementary set, as R (A or G) to Y (C or T); S and W
// are their own complements. Anything unlisted becomes N, which also keeps the N of a missing base
// an N.
static char Complement_Upper(char c)
{
  switch (Upper(c)) {
    case 'A': return 'T'; case 'C': return 'G'; case 'G': return 'C'; case 'T': case 'U': return 'A';
    case 'R': return 'Y'; case 'Y': return 'R'; case 'K': return 'M'; case 'M': return 'K';
    case 'B': return 'V'; case 'V': return 'B'; case 'D': return 'H'; case 'H': return 'D';
    case 'S': return 'S'; case 'W': return 'W';
    default: return 'N';
  }
}

// Fragments and shifts are taken in ascending sequence order on both strands, shift k lying
// between fragments k and k + 1. An extra base needs no step of its own: it is left out because
// the fragments do not cover it.
std::string Gene_Bases(const std::string& letters, const Gene_Call& gene)
{
  std::string s;
  s.reserve(gene.Right - gene.Left + 2 + gene.Shifts.size());
  for (size_t k = 0; k < gene.Fragments.size(); k++) {
    const Gene_Fragment& f = gene.Fragments[k];
    for (int p = f.Left; p <= f.Right; p++) s.push_back(Upper(letters[p]));
    if (k < gene.Shifts.size() && !gene.Shifts[k].Insertion) s.push_back('N');
  }
  // Reversing comes after the Ns are in place, so each ends up at the right spot on the reverse
  // strand too.
  if (gene.Reverse) {
    std::reverse(s.begin(), s.end());
    for (char& c : s) c = Complement_Upper(c);
  }
  return s;
}

static int Base_Index(char c)
{
  switch (c) {
    case 'A': return 0; case 'C': return 1; case 'G': return 2; case 'T': case 'U': return 3;
    default: return -1;
  }
}

std::string Gene_Protein(const std::string& letters, const Gene_Call& gene, int n, bool tga_is_sense)
{
  const std::string bases = Gene_Bases(letters, gene);
  const Gene_Fragment& five = gene.Reverse ? gene.Fragments.back() : gene.Fragments.front();
  const bool has_start = gene.Reverse ? !gene.Open_Right : !gene.Open_Left;
  const bool has_stop = gene.Reverse ? !gene.Open_Left : !gene.Open_Right;
  // Bases to skip before the first whole codon, taken from the fragment at the gene's 5' end,
  // which is the last one on the reverse strand.
  const size_t first = (size_t)Fragment_Phase(five, n);
  std::string protein;
  protein.reserve(bases.size() / 3 + 1);
  for (size_t p = first; p + 3 <= bases.size(); p += 3) {
    int a = Base_Index(bases[p]), b = Base_Index(bases[p + 1]), c = Base_Index(bases[p + 2]);
    char aa = 'X';
    if (a >= 0 && b >= 0 && c >= 0) {
      // The table is indexed in base 4 with A, C, G, T as 0 to 3: ATG is 16 * 0 + 4 * 3 + 2 = 14.
      aa = (char)toupper(Genetic_Code[16 * a + 4 * b + c]);
      if (tga_is_sense && a == 3 && b == 2 && c == 0) aa = 'W';
    }
    protein.push_back(aa);
  }
  if (has_start && first == 0 && !protein.empty()) protein[0] = 'M';
  // Only a stop at the very end is dropped; one inside the protein stays as '*'. A gene open at
  // its 3' end keeps its last letter whatever it is.
  if (has_stop && !protein.empty() && protein.back() == '*') protein.pop_back();
  return protein;
}

static bool Seqid_Char(unsigned char c)
{
  return isalnum(c) || strchr(".:^*$@!+_?-|", c) != nullptr;
}

std::string Gff_Seqid(const std::string& name)
{
  std::string out;
  char hex[4];
  for (unsigned char c : name) {
    // The test for 0 is needed because strchr also finds the string's terminating null, so
    // Seqid_Char accepts that byte.
    if (Seqid_Char(c) && c != 0) out.push_back((char)c);
    else {
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Escapes control characters and the characters with a meaning in attributes, and '%' itself so
// that escapes can be read back: "a;b" becomes "a%3Bb". Spaces and bytes above 127 pass unchanged.
std::string Gff_Value(const std::string& value)
{
  std::string out;
  char hex[4];
  for (unsigned char c : value) {
    if (c < 32 || c == 127 || c == ';' || c == '=' || c == '&' || c == ',' || c == '%' || c == '\t') {
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out.push_back((char)c);
    }
  }
  return out;
}

// Positions 100 (extra base) and 249 (missing base) give "101:insertion,250:deletion".
static std::string Shift_List(const Gene_Call& gene)
{
  std::string s;
  for (const Shift_Site& x : gene.Shifts) {
    if (!s.empty()) s += ',';
    s += std::to_string(x.Position + 1) + (x.Insertion ? ":insertion" : ":deletion");
  }
  return s;
}

// The attribute lets the compiler check the arguments against the format string.
static void Append_Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void Append_Line(std::string& out, const char* format, ...)
{
  char buf[512];
  va_list args;
  va_start(args, format);
  int len = vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the full length without the terminator even when it cuts the text, so 511
  // characters fit and 512 need the second pass.
  if (len < (int)sizeof buf) {
    out.append(buf, len);
    return;
  }
  std::string big(len + 1, '\0');
  // The first pass used up args, so the list is started again.
  va_start(args, format);
  vsnprintf(&big[0], big.size(), format, args);
  va_end(args);
  out.append(big.c_str(), len);
}

// Writes one gene line, then a CDS line per fragment, all with the same ID. seqid is written as it
// stands, so it must already be escaped; the gene's Id is escaped here.
void Append_Gff3_Gene(std::string& out, const std::string& seqid, int n, const Gene_Report& gene, bool tga_is_sense)
{
  const Gene_Call& g = gene.Call;
  const char strand = g.Reverse ? '-' : '+';
  std::string extra;
  // These ranges go by position, not by strand: Open_Left marks the start coordinate even on a
  // reverse gene, where it is the 3' end.
  if (g.Open_Left || g.Open_Right) {
    extra += ";partial=true";
    if (g.Open_Left) extra += ";start_range=.," + std::to_string(g.Left + 1);
    if (g.Open_Right) extra += ";end_range=" + std::to_string(g.Right + 1) + ",.";
  }
  if (!g.Shifts.empty()) extra += ";frameshift=" + Shift_List(g);
  const std::string id = Gff_Value(gene.Id);
  const double score = gene.Score + 0.0 == 0 ? 0.0 : gene.Score;  // no "-0.0"
  Append_Line(out, "%s\tzelkan\tgene\t%d\t%d\t%.1f\t%c\t.\tID=%s%s\n", seqid.c_str(), g.Left + 1, g.Right + 1,
              score, strand, id.c_str(), extra.c_str());
  // A missing base is written as one base read twice: the fragment on the 3'
  // side of the deletion takes the base before it again, as a ribosome that
  // slips back one base would, so the phases follow from the CDS lengths.
  std::vector<Gene_Fragment> pieces = g.Fragments;
  for (size_t k = 0; k + 1 < pieces.size() && k < g.Shifts.size(); k++) {
    if (g.Shifts[k].Insertion) continue;
    // On the reverse strand the 3' side is the left fragment, so its right end grows. Forward
    // fragments 0..99 and 100..198 are written as 1..100 and 100..199. Only the copy changes; the
    // gene line keeps its coordinates.
    if (g.Reverse) pieces[k].Right++;
    else pieces[k + 1].Left--;
  }
  for (const Gene_Fragment& f : pieces) {
    Append_Line(out, "%s\tzelkan\tCDS\t%d\t%d\t%.1f\t%c\t%d\tID=%s.CDS;Parent=%s%s%s\n", seqid.c_str(), f.Left + 1,
                f.Right + 1, score, strand, Fragment_Phase(f, n), id.c_str(), id.c_str(),
                tga_is_sense ? ";transl_table=4" : "", extra.c_str());
  }
}

void Append_Fasta(std::string& out, const std::string& id, const std::string& description, const std::string& body)
{
  out += '>';
  out += id;
  if (!description.empty()) {
    out += ' ';
    out += description;
  }
  out += '\n';
  // 130 letters give lines of 60, 60 and 10, as append stops at the end of body. An empty body
  // leaves just the header line.
  for (size_t p = 0; p < body.size(); p += Fasta_Width) {
    out.append(body, p, Fasta_Width);
    out += '\n';
  }
}

std::string Fasta_Description(const std::string& record, const Gene_Report& gene)
{
  const Gene_Call& g = gene.Call;
  std::string d = record + ":" + std::to_string(g.Left + 1) + "-" + std::to_string(g.Right + 1) + (g.Reverse ? " -" : " +");
  if (!g.Shifts.empty()) d += " frameshift=" + Shift_List(g);
  // Here the open ends are named by strand, unlike the ranges in the GFF3 lines: a reverse gene
  // open on the right is partial at its 5' end.
  const bool open5 = g.Reverse ? g.Open_Right : g.Open_Left, open3 = g.Reverse ? g.Open_Left : g.Open_Right;
  if (open5 || open3) d += std::string(" partial=") + (open5 ? "5'" : "") + (open5 && open3 ? "," : "") + (open3 ? "3'" : "");
  return d;
}

// Length of the run of equal bases (case aside) that holds position p.
static int Run_Length(const std::string& letters, int p)
{
  const int n = (int)letters.size();
  // Lets a caller ask about the neighbour of the last base without a check of its own.
  if (p < 0 || p >= n) return 0;
  const char c = Upper(letters[p]);
  int a = p, b = p;
  while (a > 0 && Upper(letters[a - 1]) == c) a--;
  while (b + 1 < n && Upper(letters[b + 1]) == c) b++;
  return b - a + 1;
}

// x.Position must be a base of the record. The context shows an extra base in brackets, as
// ACGTA[C]GGTCA, and a missing one as [-] after the base at Position, with up to five further
// bases on each side.
void Append_Shift_Row(std::string& out, const Assembly_Record& record, const Shift_Site& x, const std::string& gene,
                      const char* posterior, const std::string& evidence)
{
  const std::string& letters = record.Letters;
  const int n = (int)letters.size();
  const int reach = 5;
  const int p = x.Position;
  std::string context;
  for (int q = std::max(0, p - reach); q < p; q++) context += Upper(letters[q]);
  int run;
  if (x.Insertion) {
    context += '[';
    context += Upper(letters[p]);
    context += ']';
    run = Run_Length(letters, p);
  } else {
    context += Upper(letters[p]);
    context += "[-]";
    // The missing base may belong to the run on either side of the gap, so the longer one counts:
    // in GAAAAT with Position 4 the runs are 4 and 1, giving 4.
    run = std::max(Run_Length(letters, p), Run_Length(letters, p + 1));
  }
  for (int q = p + 1; q < std::min(n, p + 1 + reach); q++) context += Upper(letters[q]);
  Append_Line(out, "%s\t%d\t%s\t%s\t%s\t%d\t%s%s%s\n", record.Name.c_str(), p + 1, x.Insertion ? "insertion" : "deletion",
              gene.c_str(), context.c_str(), run, posterior, evidence.empty() ? "" : "\t", evidence.c_str());
}

void Append_Shift_Rows(std::string& out, const Assembly_Record& record, const Gene_Report& gene)
{
  for (size_t k = 0; k < gene.Call.Shifts.size(); k++) {
    // Stays "." for a shift without a posterior; Posterior and Evidence may be empty, so both are
    // checked against k.
    char posterior[32] = ".";
    if (k < gene.Posterior.size()) snprintf(posterior, sizeof posterior, "%.3f", gene.Posterior[k]);
    Append_Shift_Row(out, record, gene.Call.Shifts[k], gene.Id, posterior,
                     k < gene.Evidence.size() ? gene.Evidence[k] : std::string());
  }
}

// shifts is taken by value so that sorting leaves the caller's list alone. In ACGT, an insertion
// at 1 and a deletion at 2 give AGNT. Letters keep their case here, unlike in Gene_Bases.
void Append_Corrected_Record(std::string& out, const Assembly_Record& record, std::vector<Shift_Site> shifts)
{
  // The single pass below moves next only forward, so it needs ascending positions.
  std::sort(shifts.begin(), shifts.end(), [](const Shift_Site& a, const Shift_Site& b) { return a.Position < b.Position; });
  std::string body;
  body.reserve(record.Letters.size() + shifts.size());
  size_t next = 0;
  const int n = (int)record.Letters.size();
  for (int p = 0; p < n; p++) {
    bool extra = false, missing = false;
    // Gathers every shift at p before writing, so a repeated shift acts once, and an insertion and
    // a deletion at the same base replace it with N.
    while (next < shifts.size() && shifts[next].Position == p) {
      if (shifts[next].Insertion) extra = true;
      else missing = true;
      next++;
    }
    if (!extra) body += record.Letters[p];
    if (missing) body += 'N';
  }
  Append_Fasta(out, record.Name, record.Comment, body);
}
