// Whole runs on small fixtures whose answer is forced: a real gene with its
// flanks (E. coli rpsB), the same gene with one base inserted or deleted, and
// their reverse complements.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "E2EHarness.h"

namespace {

const std::string Header = "\n   Start    End  Ph.\n\n";

std::string Sequence_Of(const std::string& fasta)
{
  std::string seq;
  std::istringstream in(fasta.substr(fasta.find('\n') + 1));
  std::string line;
  while (std::getline(in, line)) seq += line;
  return seq;
}

std::string Reverse_Complement(const std::string& s)
{
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// The fixture and its reverse complement, written into the scratch directory.
void Write_Both_Strands(const Scratch& s, const std::string& fixture)
{
  std::string fasta = Fixture(fixture + ".fa");
  s.Write(fixture + ".fa", fasta);
  s.Write(fixture + "_rc.fa", ">" + fixture + "_rc\n" + Reverse_Complement(Sequence_Of(fasta)) + "\n");
}

RunResult Predict(const Scratch& s, const std::string& args)
{
  return s.Zelkan("-a '" + Fixture_Path("test.par") + "' " + args);
}

TEST(GeneParse, OneGeneOnEachStrand)
{
  Scratch s;
  Write_Both_Strands(s, "gene");
  RunResult fwd = Predict(s, "gene.fa");
  EXPECT_EQ(fwd.status, 0) << fwd.err;
  EXPECT_EQ(fwd.out, Header + "     251    976  2\n");
  RunResult rev = Predict(s, "gene_rc.fa");
  EXPECT_EQ(rev.out, Header + "     201    926 -2\n");
  // The offset moves every position and no frame.
  EXPECT_EQ(Predict(s, "-o 1000 gene_rc.fa").out, Header + "    1201   1926 -2\n");
}

TEST(GeneParse, TranslationIsTheAnnotatedProtein)
{
  Scratch s;
  Write_Both_Strands(s, "gene");
  const std::string protein =
      "MATVSMRDMLKAGVHFGHQTRYWNPKMKPFIFGARNKVHIINLEKTVPMF\n"
      "NEALAELNKIASRKGKILFVGTKRAASEAVKDAALSCDQFFVNHRWLGGM\n"
      "LTNWKTVRQSIKRLKDLETQSQDGTFDKLTKKEALMRTRELEKLENSLGG\n"
      "IKDMGGLPDALFVIDADHEHIAIKEANNLGIPVFAIVDTNSDPDGVDFVI\n"
      "PGNDDAIRAVTLYLGAVAATVREGRSQDLASQAEESFVEAE*\n";
  EXPECT_EQ(Predict(s, "-t gene.fa").status, 0);
  EXPECT_EQ(s.Read("gene.fa.tra"), "> [Translation of gene b0169 with flanks (251-976), frame 2]\n" + protein);
  EXPECT_EQ(Predict(s, "-t gene_rc.fa").status, 0);
  EXPECT_EQ(s.Read("gene_rc.fa.tra"), "> [Translation of gene_rc (201-926), frame -2]\n" + protein);

  // From standard input each record sits inside its gene line.
  RunResult piped = s.Zelkan("-a '" + Fixture_Path("test.par") + "' -t", Fixture("gene.fa"));
  EXPECT_EQ(piped.out, Header + "     251    976> [Translation of gene b0169 with flanks (251-976), frame 2]\n" +
                           protein + "  2\n");
  // The detailed listing writes no translations.
  EXPECT_EQ(Predict(s, "-t -p d gene_rc.fa").status, 0);
  EXPECT_EQ(s.Read("gene_rc.fa.tra").find("-p"), std::string::npos);
}

struct ShiftCase {
  const char* fixture;
  const char* list;        // expected gene list after the header
  const char* rc_list;     // the same on the reverse strand
  char flag;               // 'i' or 'd' in the detailed table
};

const ShiftCase Shift_Cases[] = {
    {"gene_ins",
     "     251    670  2\n"
     "     251    602  2   |\n"
     "|    603    977  3\n",
     "     201    575 -3   |\n"
     "|    576    927 -2\n"
     "     508    927 -2\n",
     'i'},
    {"gene_del",
     "     251    637  2\n"
     "     251    600  2   |\n"
     "|    601    975  1\n",
     "     201    575 -1   |\n"
     "|    576    925 -2\n"
     "     539    925 -2\n",
     'd'},
};

TEST(GeneParse, FrameshiftSplitsTheGeneIntoTwoFragments)
{
  for (const auto& c : Shift_Cases) {
    SCOPED_TRACE(c.fixture);
    Scratch s;
    Write_Both_Strands(s, c.fixture);
    std::string name = c.fixture;
    EXPECT_EQ(Predict(s, name + ".fa").out, Header + c.list);
    EXPECT_EQ(Predict(s, name + "_rc.fa").out, Header + c.rc_list);

    // Without extension lines only the two fragments remain.
    std::string fragments;
    std::istringstream in(c.list);
    std::string line;
    while (std::getline(in, line))
      if (line.find('|') != std::string::npos) fragments += line + "\n";
    EXPECT_EQ(Predict(s, "-R " + name + ".fa").out, Header + fragments);

    // Exactly one frameshift flag on one position of the path.
    std::string table = Predict(s, "-p d " + name + ".fa").out;
    int flags = 0, other = 0;
    std::istringstream rows(table);
    while (std::getline(rows, line)) {
      ASSERT_GT(line.size(), 16u);
      flags += line[16] == c.flag;
      other += line[16] != ' ' && line[16] != c.flag;
    }
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(other, 0);

    // Both fragments are refused for translation.
    Predict(s, "-t " + name + ".fa");
    std::string tra = s.Read(name + ".fa.tra");
    EXPECT_EQ(std::count(tra.begin(), tra.end(), '\n'), 2);
    EXPECT_NE(tra.find("is frameshifted, please correct first\n"), std::string::npos);

    // The corrected sequence reads as one unbroken gene.
    Predict(s, "-C " + name + ".fa");
    std::string corrected = s.Read(name + ".fa.cor");
    std::string title = Fixture(name + ".fa");
    title = title.substr(1, title.find('\n') - 1);
    EXPECT_EQ(corrected.substr(0, corrected.find('\n')), "> " + title + " [corrected by Zelkan]");
    std::string body = Sequence_Of(corrected);
    EXPECT_EQ(std::count(body.begin(), body.end(), 'n'), c.flag == 'i' ? 2 : 1);
    s.Write("fixed.fa", corrected);
    std::string fixed = Predict(s, "fixed.fa").out;
    EXPECT_EQ(fixed.find('|'), std::string::npos) << fixed;

    // Forbidden frameshifts leave no fragment marks.
    std::string forbidden = Predict(s, "-f 1000 " + name + ".fa").out;
    EXPECT_EQ(forbidden.find('|'), std::string::npos) << forbidden;
  }
}

TEST(GeneParse, ReverseFragmentOpenAtTheEndExtendsInItsOwnFrame)
{
  // The reverse gene with the extra base, cut before its start codon: the
  // fragment after the shift runs to the end of the sequence, and the search
  // for the stop codon left of it keeps to the fragment's frame, so it finds
  // the same stop as with the start codon in place.
  Scratch s;
  std::string cut = Reverse_Complement(Sequence_Of(Fixture("gene_ins.fa"))).substr(0, 800);
  s.Write("open.fa", ">open\n" + cut + "\n");
  const std::string list = "     201    575 -1   |\n"
                           "|    576    800 -3   >\n"
                           "     508    800 -3   >\n";
  EXPECT_EQ(Predict(s, "open.fa").out, Header + list);
  // This extension line is written even with -R.
  EXPECT_EQ(Predict(s, "-R open.fa").out, Header + list);
}

TEST(GeneParse, TinyAndAmbiguousSequences)
{
  Scratch s;
  RunResult one = s.Zelkan("-a '" + Fixture_Path("test.par") + "' -p d", ">one\na\n");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1);
  RunResult expect = s.Zelkan("-a '" + Fixture_Path("test.par") + "' -e -p d", ">one\na\n");
  EXPECT_EQ(std::count(expect.out.begin(), expect.out.end(), '\n'), 2);

  RunResult all_n = s.Zelkan("-a '" + Fixture_Path("test.par") + "' -C -t", ">n\n" + std::string(500, 'N') + "\n");
  EXPECT_EQ(all_n.status, 0) << all_n.err;
  EXPECT_EQ(all_n.out.find("nan"), std::string::npos);
}

TEST(GeneParse, HtmlWrapper)
{
  Scratch s;
  Write_Both_Strands(s, "gene");
  EXPECT_EQ(Predict(s, "-p h gene.fa").out,
            "<HTML><TITLE>Zelkan</TITLE><BODY>\n"
            "<CENTER><H1>Zelkan prediction</H1></CENTER>\n"
            "<center><listing>\n" +
                Header + "     251    976  2\n"
                         "</listing></center>\n"
                         "<center>\n"
                         "</center>\n"
                         "</body></html>\n");
}

}  // namespace
