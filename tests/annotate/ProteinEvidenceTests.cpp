// zelkan-annotate with protein evidence and in long-read mode: aligned
// frameshifts called at their bases with the protein named, evidence the parse
// does not take still listed, the tables unchanged without the options, bad
// hit files and a missing aligner refused, and a real search when diamond is
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "E2EHarness.h"

namespace {

RunResult Annotate(const Scratch& s, const std::string& args)
{
  return s.Command(std::string("ZELKAN_DIR='") + DATA_DIR + "' " + ANNOTATE_PROGRAM + " " + args + " --model " +
                   DATA_DIR + "/default.mat");
}

const char* const Evidence_Header =
    "#record\tposition\tkind\tgene\tcontext\thomopolymer\tposterior\tevidence\tprotein\tidentity\tprotein_position";

}  // namespace

// The recorded alignment of thrA's protein places both shifts; the parse
// takes them at the missing base's neighbour and in the run of A's.
TEST(ProteinEvidence, AlignedShiftsOnBothStrands)
{
  Scratch s;
  struct Case {
    const char* Fixture;
    int Deletion;
    int Insertion_Near;
  } cases[] = {{"thrA_shifted.fa", 1200, 1800}, {"thrA_shifted_reverse.fa", 4800, 4201}};
  for (const Case& c : cases) {
    RunResult a = Annotate(s, Fixture_Path(c.Fixture) + " --posteriors --force -o out --protein-hits " +
                                  Fixture_Path("thrA_shifted.hits.tsv"));
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.err.find("protein hits name no record of"), std::string::npos) << a.err;  // the other fixture's
    std::vector<std::string> rows = Lines(s.Read("out/frameshifts.tsv"));
    ASSERT_EQ(rows.size(), 3u) << s.Read("out/frameshifts.tsv");
    EXPECT_EQ(rows[0], Evidence_Header);
    for (size_t k = 1; k < rows.size(); k++) {
      std::vector<std::string> f = Fields(rows[k]);
      ASSERT_EQ(f.size(), 11u) << rows[k];
      EXPECT_EQ(f[7], "both") << rows[k];
      EXPECT_EQ(f[8], "b0002");
      EXPECT_EQ(f[9], "99.9");
      if (f[2] == "deletion") {
        EXPECT_EQ(std::stoi(f[1]), c.Deletion) << rows[k];
        EXPECT_EQ(f[10], "290");
      } else {
        EXPECT_NEAR(std::stoi(f[1]), c.Insertion_Near, 2) << rows[k];
        EXPECT_EQ(f[10], "489");
      }
    }
    EXPECT_NE(s.Read("out/summary.tsv").find("## protein_hits\t"), std::string::npos);
  }
}

// An alignment that shows a shift where the sequence has none: the parse may
// keep the frame, and the table lists the protein's shift on its own when
// the protein is a close homolog.
TEST(ProteinEvidence, ShiftsOnlyTheProteinShowsAreListed)
{
  Scratch s;
  s.Write("hits.tsv", "thrA_shifted\tb0003\t98.7\t310\t4\t0\t2801\t3731\t1\t310\t1e-200\t600\t150M1\\160M\n");
  RunResult a = Annotate(s, Fixture_Path("thrA_shifted.fa") + " -o out --protein-hits hits.tsv");
  ASSERT_EQ(a.status, 0) << a.err;
  std::vector<std::string> rows = Lines(s.Read("out/frameshifts.tsv"));
  ASSERT_EQ(rows.size(), 4u) << s.Read("out/frameshifts.tsv");
  std::vector<std::string> only = Fields(rows[3]);
  ASSERT_EQ(only.size(), 11u);
  EXPECT_EQ(only[1], "3251");
  EXPECT_EQ(only[2], "insertion");
  EXPECT_NE(only[3], ".");  // thrB covers it
  EXPECT_EQ(only[6], ".");
  EXPECT_EQ(only[7], "protein");
  EXPECT_EQ(only[8], "b0003");
  EXPECT_EQ(only[9], "98.7");
  EXPECT_EQ(only[10], "151");
  // The parse's own shifts have no evidence here: model.
  EXPECT_EQ(Fields(rows[1])[7], "model");
  EXPECT_EQ(Fields(rows[1])[8], ".");
  // Only the parse's shifts are corrected and counted.
  EXPECT_NE(s.Read("out/summary.tsv").find("\t2\n"), std::string::npos);

  // The same alignment from a distant homolog leaves the parse's rows as
  // they were and lists no shift of its own.
  s.Write("distant.tsv", "thrA_shifted\tb0003\t79.9\t310\t4\t0\t2801\t3731\t1\t310\t1e-200\t600\t150M1\\160M\n");
  ASSERT_EQ(Annotate(s, Fixture_Path("thrA_shifted.fa") + " -q -o distant --protein-hits distant.tsv").status, 0);
  std::vector<std::string> distant = Lines(s.Read("distant/frameshifts.tsv"));
  ASSERT_EQ(distant.size(), 3u) << s.Read("distant/frameshifts.tsv");
  EXPECT_EQ(distant[1], rows[1]);
  EXPECT_EQ(distant[2], rows[2]);
}

// A hit file without hits and the long-read mode leave every gene as it was
// and the frameshift table in its seven columns (long reads) or with empty
// evidence (no hits).
TEST(ProteinEvidence, NoEvidenceChangesNoGene)
{
  Scratch s;
  s.Write("none.tsv", "# no hits\n\n");
  const std::string input = Fixture_Path("thrA_shifted.fa");
  ASSERT_EQ(Annotate(s, input + " -q -o plain").status, 0);
  RunResult none = Annotate(s, input + " -q -o none --protein-hits none.tsv");
  ASSERT_EQ(none.status, 0) << none.err;
  RunResult lr = Annotate(s, input + " -q -o long --long-reads");
  ASSERT_EQ(lr.status, 0) << lr.err;
  for (const char* file : {"genes.gff3", "proteins.faa", "corrected.fna"})
    EXPECT_EQ(s.Read("plain/" + std::string(file)), s.Read("none/" + std::string(file))) << file;
  std::vector<std::string> plain = Lines(s.Read("plain/frameshifts.tsv")), with = Lines(s.Read("none/frameshifts.tsv"));
  ASSERT_EQ(plain.size(), with.size());
  for (size_t k = 1; k < plain.size(); k++) EXPECT_EQ(with[k], plain[k] + "\tmodel\t.\t.\t.");
  EXPECT_EQ(Lines(s.Read("long/frameshifts.tsv"))[0], plain[0]);
  EXPECT_NE(s.Read("long/summary.tsv").find("## long_reads\tyes\n## long_read_errors\tdeletions "), std::string::npos);
  EXPECT_EQ(s.Read("plain/summary.tsv").find("long_reads"), std::string::npos);
}

TEST(ProteinEvidence, BadHitsAndAMissingAlignerAreRefused)
{
  Scratch s;
  const std::string good = "thrA_shifted\tb0002\t99.9\t820\t1\t0\t337\t2796\t1\t820\t0.0\t1586\t289M1/199M1\\332M\n";
  s.Write("letter.tsv", "# header\n" + good + "thrA_shifted\tb0002\t99.9\t820\t1\t0\t337\t2796\t1\t820\t0.0\t1586\t289M1/199Q332M\n");
  s.Write("short.tsv", good.substr(0, good.rfind('\t')) + "\n");
  s.Write("span.tsv", "thrA_shifted\tb0002\t99.9\t820\t1\t0\t337\t2799\t1\t820\t0.0\t1586\t289M1/199M1\\332M\n");
  s.Write("past.tsv", "thrA_shifted\tb0002\t99.9\t820\t1\t0\t5337\t7796\t1\t820\t0.0\t1586\t289M1/199M1\\332M\n");
  s.Write("db.faa", ">p\nMKV\n");
  const std::string input = Fixture_Path("thrA_shifted.fa");
  struct Case {
    std::string Args, Message;
  } cases[] = {
      {"--protein-hits letter.tsv", "ERROR:  protein hits letter.tsv line 3 has a CIGAR with the letter 'Q'"},
      {"--protein-hits short.tsv", "ERROR:  protein hits short.tsv line 1 holds 12 fields"},
      {"--protein-hits span.tsv", "ERROR:  protein hits span.tsv line 1 has a CIGAR that does not span its positions"},
      {"--protein-hits past.tsv", "ERROR:  protein hits past.tsv line 1 reaches past the end of record thrA_shifted (6000 nt)"},
      {"--protein-hits missing.tsv", "ERROR:  cannot read protein hits missing.tsv"},
      {"--proteins db.faa --protein-hits short.tsv", "ERROR:  --proteins and --protein-hits exclude each other"},
      {"--proteins missing.faa", "ERROR:  cannot read protein database missing.faa"},
  };
  for (const Case& c : cases) {
    RunResult r = Annotate(s, input + " -q -o out " + c.Args);
    EXPECT_EQ(r.status, 1) << c.Args;
    EXPECT_EQ(r.err.find(c.Message), 0u) << c.Args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.Args << ": " << r.err;
    EXPECT_FALSE(s.Exists("out")) << c.Args;
  }
  // No diamond on the path: the message names the package.
  RunResult r = s.Command(std::string("PATH=/nonexistent ZELKAN_DIR='") + DATA_DIR + "' " + ANNOTATE_PROGRAM + " " +
                          input + " -q -o out --proteins db.faa --model " + DATA_DIR + "/default.mat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR:  diamond not found: --proteins needs DIAMOND (Debian package diamond-aligner)\n");
  EXPECT_FALSE(s.Exists("out"));
}

// The real search, when diamond is installed: the same calls as the recorded
// hits, and no working files left in the output folder.
TEST(ProteinEvidence, DiamondSearch)
{
  if (!*DIAMOND_PROGRAM) GTEST_SKIP() << "diamond (Debian package diamond-aligner) is not installed";
  Scratch s;
  const std::string input = Fixture_Path("thrA_shifted.fa");
  RunResult a = Annotate(s, input + " -o searched --threads 2 --proteins " + Fixture_Path("thr_operon.faa"));
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(Annotate(s, input + " -q -o recorded --protein-hits " + Fixture_Path("thrA_shifted.hits.tsv")).status, 0);
  EXPECT_EQ(s.Read("searched/frameshifts.tsv"), s.Read("recorded/frameshifts.tsv"));
  EXPECT_EQ(s.Read("searched/genes.gff3"), s.Read("recorded/genes.gff3"));
  RunResult ls = s.Command("ls -A searched");
  EXPECT_EQ(ls.out, "corrected.fna\nframeshifts.tsv\ngenes.fna\ngenes.gff3\nproteins.faa\nsummary.tsv\n");
}
