// zelkan-annotate run as users run it: the same genes as zelkan on one
// record, every record of a compressed assembly whatever the threads, the
// frameshifts of a damaged gene, no shift where one only moves a gene's end,
// the model choice, and refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "E2EHarness.h"
#include "annotate/Assembly.h"

namespace {

const std::string Outputs[] = {"genes.gff3", "proteins.faa", "genes.fna", "frameshifts.tsv", "corrected.fna",
                               "summary.tsv"};

RunResult Annotate(const Scratch& s, const std::string& args)
{
  return s.Command(std::string("ZELKAN_DIR='") + DATA_DIR + "' " + ANNOTATE_PROGRAM + " " + args);
}

typedef std::tuple<int, int, char> Span;  // left, right (1-based), strand

// Unbroken genes of a GFF3 file: one CDS, no partial end.
std::set<Span> Whole_Gff_Genes(const std::string& gff)
{
  std::set<Span> genes;
  for (const std::string& line : Lines(gff)) {
    std::vector<std::string> f = Fields(line);
    if (f.size() == 9 && f[2] == "gene" && f[8].find("partial") == std::string::npos &&
        f[8].find("frameshift") == std::string::npos)
      genes.insert(Span{std::stoi(f[3]), std::stoi(f[4]), f[6][0]});
  }
  return genes;
}

// Unbroken genes of zelkan's gene list: lines without fragment marks.
std::set<Span> Whole_Listed_Genes(const std::string& list)
{
  std::set<Span> genes;
  for (const std::string& line : Lines(list)) {
    int from, to, frame, used = 0;
    if (line.size() < 3 || line[0] != ' ' || line[1] != ' ') continue;
    if (sscanf(line.c_str() + 2, "%d %d %d%n", &from, &to, &frame, &used) != 3) continue;
    if (line.find_first_not_of(' ', 2 + used) != std::string::npos) continue;
    genes.insert(Span{from, to, frame > 0 ? '+' : '-'});
  }
  return genes;
}

}  // namespace

TEST(AnnotateRun, OneRecordGivesZelkansGenes)
{
  Scratch s;
  const std::string model = std::string(DATA_DIR) + "/default.mat";
  RunResult z = s.Zelkan(std::string("-R -m ") + model + " " + EXAMPLE_SEQUENCE);
  ASSERT_EQ(z.status, 0) << z.err;
  RunResult a = Annotate(s, std::string("--model ") + model + " " + EXAMPLE_SEQUENCE + " -o out");
  ASSERT_EQ(a.status, 0) << a.err;
  std::set<Span> listed = Whole_Listed_Genes(z.out), annotated = Whole_Gff_Genes(s.Read("out/genes.gff3"));
  EXPECT_GT(listed.size(), 15u);
  EXPECT_EQ(annotated, listed);
  // No trained model when one was given.
  EXPECT_FALSE(s.Exists("out/model.mat"));
}

TEST(AnnotateRun, EveryRecordOfACompressedAssemblyWhateverTheThreads)
{
  Scratch s;
  const std::string input = Fixture_Path("three_contigs.fa.gz");
  const std::string model = std::string(" --model ") + DATA_DIR + "/default.mat ";
  RunResult one = Annotate(s, input + " -o one --threads 1" + model);
  ASSERT_EQ(one.status, 0) << one.err;
  RunResult three = Annotate(s, "--threads=3 -q -o three " + input + model);
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.err, "");
  for (const std::string& name : Outputs)
    if (name != "summary.tsv") {
      EXPECT_EQ(s.Read("one/" + name), s.Read("three/" + name)) << name;
    }
  // Plot pages per record change nothing else.
  RunResult plots = Annotate(s, input + " -q --plots -o plots" + model);
  ASSERT_EQ(plots.status, 0) << plots.err;
  EXPECT_TRUE(s.Exists("plots/plots/contig_1.000.png"));
  EXPECT_TRUE(s.Exists("plots/plots/contig_3.000.png"));
  EXPECT_EQ(s.Read("plots/genes.gff3"), s.Read("one/genes.gff3"));

  std::vector<std::string> rows;
  for (const std::string& line : Lines(s.Read("one/summary.tsv")))
    if (line[0] != '#') rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Fields(rows[0])[0], "contig_1");
  EXPECT_EQ(Fields(rows[1])[1], "7500");
  EXPECT_EQ(Fields(rows[2])[0], "contig_3");
  // Record names carry into the GFF3 and the corrected assembly, comment kept.
  const std::string gff = s.Read("one/genes.gff3");
  EXPECT_NE(gff.find("##sequence-region contig_2 1 7500\n"), std::string::npos);
  EXPECT_NE(s.Read("one/corrected.fna").find(">contig_3 with a comment\n"), std::string::npos);
  EXPECT_NE(s.Read("one/proteins.faa").find(">contig_2_1 contig_2:"), std::string::npos);
}

TEST(AnnotateRun, SelfTrainingGivesTheSameBytesOnAnyNumberOfThreads)
{
  // Two records, so that the rounds of self-training run side by side.
  Scratch s;
  const std::string fixture = Fixture_Path("ecoli_150kb.fa.gz");
  ASSERT_EQ(s.Command("sh -c \"(gzip -dc '" + fixture + "' | head -n 1001; echo '>second'; gzip -dc '" + fixture +
                      "' | tail -n +1002) > two.fa\"").status, 0);
  RunResult one = Annotate(s, "-q --threads 1 two.fa -o one");
  ASSERT_EQ(one.status, 0) << one.err;
  RunResult two = Annotate(s, "-q --threads 2 two.fa -o two");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(s.Read("one/summary.tsv").find("\tself-trained\t"), std::string::npos);
  for (const std::string& name : Outputs) EXPECT_EQ(s.Read("one/" + name), s.Read("two/" + name)) << name;
  EXPECT_EQ(s.Read("one/model.mat"), s.Read("two/model.mat"));
  // The six coding records, the non-coding one and the three atypical ones,
  // 12 bytes of header and 349525 16-bit entries each.
  EXPECT_EQ(s.Read("one/model.mat").size(), 10u * (12 + 2 * 349525));
  // The start signal learned beside it.
  EXPECT_EQ(s.Read("one/starts.tsv"), s.Read("two/starts.tsv"));
  EXPECT_EQ(s.Read("one/starts.tsv").find("# start signal learned by self-training\npattern\t"), 0u);
  EXPECT_NE(s.Read("one/starts.tsv").find("\ncontext\t-20\t"), std::string::npos);
  EXPECT_NE(s.Read("one/starts.tsv").find("\nmotif\tnone\t"), std::string::npos);
  EXPECT_NE(s.Read("one/summary.tsv").find("## starts\tlearned, written to starts.tsv\n"), std::string::npos);
  // Reusing the written model and start signal gives the same genes,
  // non-coding and atypical scores included.
  RunResult reuse = Annotate(s, "-q --threads 2 --model one/model.mat --starts one/starts.tsv two.fa -o reuse");
  ASSERT_EQ(reuse.status, 0) << reuse.err;
  for (const std::string& name : Outputs)
    if (name != "summary.tsv") {
      EXPECT_EQ(s.Read("one/" + name), s.Read("reuse/" + name)) << name;
    }
  EXPECT_NE(s.Read("reuse/summary.tsv").find("## starts\tgiven: one/starts.tsv\n"), std::string::npos);
  EXPECT_FALSE(s.Exists("reuse/starts.tsv"));
  // The parameter file's own start scores written as a start signal give the
  // genes of a run without one: scores from the kept energies are the
  // engine's own.
  s.Write("par.tsv", "pattern\tattcctcca\natg\t0.4\ngtg\t0.05\nttg\t0.05\nrbs_exponent\t8\n");
  RunResult plain = Annotate(s, "-q --model one/model.mat two.fa -o plain");
  ASSERT_EQ(plain.status, 0) << plain.err;
  RunResult same = Annotate(s, "-q --model one/model.mat --starts par.tsv two.fa -o same");
  ASSERT_EQ(same.status, 0) << same.err;
  for (const std::string& name : Outputs)
    if (name != "summary.tsv") {
      EXPECT_EQ(s.Read("plain/" + name), s.Read("same/" + name)) << name;
    }
  EXPECT_EQ(s.Read("plain/summary.tsv").find("## starts"), std::string::npos);
}

TEST(AnnotateRun, ShiftedGeneIsOneGeneWithItsWholeProtein)
{
  Scratch s;
  RunResult a = Annotate(s, Fixture_Path("thrA_shifted.fa") + " --posteriors -o out --model " + DATA_DIR + "/default.mat");
  ASSERT_EQ(a.status, 0) << a.err;
  std::vector<std::string> rows = Lines(s.Read("out/frameshifts.tsv"));
  ASSERT_EQ(rows.size(), 3u) << s.Read("out/frameshifts.tsv");
  EXPECT_EQ(rows[0], "#record\tposition\tkind\tgene\tcontext\thomopolymer\tposterior");
  std::vector<std::string> del = Fields(rows[1]), ins = Fields(rows[2]);
  // The deleted base followed position 1200; the inserted A is at 1800 and
  // is called 13 bases on, where the codons of the two frames part.
  EXPECT_EQ(del[1], "1200");
  EXPECT_EQ(del[2], "deletion");
  EXPECT_EQ(ins[2], "insertion");
  EXPECT_NEAR(std::stoi(ins[1]), 1800, 15);
  EXPECT_EQ(del[3], ins[3]);
  EXPECT_GT(std::stod(del[6]), 0.3);

  // One gene, three CDS lines with the gene's ID, phases that follow the lengths.
  int cds = 0;
  for (const std::string& line : Lines(s.Read("out/genes.gff3")))
    if (line.find("\tCDS\t") != std::string::npos && line.find("ID=" + del[3] + ".CDS;") != std::string::npos) cds++;
  EXPECT_EQ(cds, 3);
  const std::string faa = s.Read("out/proteins.faa");
  size_t at = faa.find(">" + del[3] + " ");
  ASSERT_NE(at, std::string::npos);
  std::string protein;
  for (const std::string& line : Lines(faa.substr(faa.find('\n', at) + 1))) {
    if (line[0] == '>') break;
    protein += line;
  }
  EXPECT_EQ(protein.size(), 820u);  // thrA: 820 residues
  EXPECT_EQ(protein.substr(0, 10), "MRVLKFGGTS");
  // The corrected assembly is back to its original length: one base in, one out.
  std::string corrected;
  for (const std::string& line : Lines(s.Read("out/corrected.fna")))
    if (line[0] != '>') corrected += line;
  EXPECT_EQ(corrected.size(), 6000u);

  if (*GT_PROGRAM) {
    RunResult v = s.Command(std::string(GT_PROGRAM) + " gff3validator out/genes.gff3");
    EXPECT_EQ(v.status, 0) << v.out << v.err;
  }
  if (*MAKEBLASTDB_PROGRAM) {
    RunResult db = s.Command(std::string(MAKEBLASTDB_PROGRAM) + " -in out/proteins.faa -dbtype prot -parse_seqids -out db");
    EXPECT_EQ(db.status, 0) << db.out << db.err;
  }
}

// The final parse's frameshift cost: with the assembly's own model the
// parameter file's plus a half, and that given again changes no byte; with
// the bundled models and with long-read scores the parameter file's. One
// the two shifts of the damaged gene cannot pay for leaves it in pieces,
// each ending at a stop codon of its own.
TEST(AnnotateRun, FrameshiftScoreSetsTheCostOfTheFinalParse)
{
  Scratch s;
  const std::string input = Fixture_Path("thrA_shifted.fa") + " -q --model " + DATA_DIR + "/default.mat";
  ASSERT_EQ(Annotate(s, input + " -o plain").status, 0);
  ASSERT_EQ(Annotate(s, input + " -o same --frameshift-score 20.5").status, 0);
  for (const std::string& name : Outputs) EXPECT_EQ(s.Read("plain/" + name), s.Read("same/" + name)) << name;
  const struct {
    std::string Args, Cost;
  } defaults[] = {
      {input, "-20.5"},
      {Fixture_Path("thrA_shifted.fa") + " -q --bundled-model", "-20"},
      {input + " --long-reads", "-20"},
  };
  for (const auto& d : defaults) {
    RunResult r = Annotate(s, d.Args + " -o default --force");
    ASSERT_EQ(r.status, 0) << d.Args << r.err;
    EXPECT_NE(s.Read("default/summary.tsv").find("## frameshift_score\t" + d.Cost + "\n"), std::string::npos) << d.Args;
  }
  RunResult dear = Annotate(s, input + " -o dear --frameshift-score 999");
  ASSERT_EQ(dear.status, 0) << dear.err;
  EXPECT_EQ(Lines(s.Read("dear/frameshifts.tsv")).size(), 1u) << s.Read("dear/frameshifts.tsv");
  EXPECT_NE(s.Read("dear/summary.tsv").find("## frameshift_score\t-999\n"), std::string::npos);
  EXPECT_GE(Whole_Gff_Genes(s.Read("dear/genes.gff3")).size(), 2u);
}

TEST(AnnotateRun, ShiftedGeneOnTheReverseStrand)
{
  Scratch s;
  RunResult a = Annotate(s, Fixture_Path("thrA_shifted_reverse.fa") + " -o out --model " + DATA_DIR + "/default.mat");
  ASSERT_EQ(a.status, 0) << a.err;
  std::vector<std::string> rows = Lines(s.Read("out/frameshifts.tsv"));
  ASSERT_EQ(rows.size(), 3u);
  // The missing base lay between 4800 and 4801 of the reversed sequence.
  EXPECT_EQ(Fields(rows[2])[1], "4800");
  EXPECT_EQ(Fields(rows[2])[2], "deletion");
  EXPECT_EQ(Fields(rows[1])[2], "insertion");
  const std::string faa = s.Read("out/proteins.faa");
  EXPECT_NE(faa.find("frameshift=" + Fields(rows[1])[1] + ":insertion,4800:deletion\nMRVLKFGGTS"), std::string::npos) << faa;
  if (*GT_PROGRAM) {
    RunResult v = s.Command(std::string(GT_PROGRAM) + " gff3validator out/genes.gff3");
    EXPECT_EQ(v.status, 0) << v.out << v.err;
  }
}

TEST(AnnotateRun, ShiftsThatOnlyKeepTwoGenesFromOverlappingAtTheir3EndsAreUndone)
{
  // Under the bundled default model the parse ends two genes of this stretch
  // of E. coli a few codons early by a shift (after 21715 and after 57300),
  // each to keep clear of the 3' end of a gene on the other strand; without
  // the shift each ends at its own stop and the two genes overlap.
  Scratch s;
  RunResult a = Annotate(s, Fixture_Path("ecoli_150kb.fa.gz") + " -q -o out --model " + DATA_DIR + "/default.mat");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(Lines(s.Read("out/frameshifts.tsv")).size(), 1u) << s.Read("out/frameshifts.tsv");
  std::set<Span> genes = Whole_Gff_Genes(s.Read("out/genes.gff3"));
  for (const Span& g : {Span{21138, 21767, '+'}, Span{21730, 23892, '-'}, Span{56261, 57289, '+'}, Span{57262, 57954, '-'}})
    EXPECT_EQ(genes.count(g), 1u) << std::get<0>(g) << ".." << std::get<1>(g);
}

TEST(AnnotateRun, SmallInputsTakeABundledModelAndLargerOnesSelfTrain)
{
  Scratch s;
  RunResult small = Annotate(s, Fixture_Path("thrA_shifted.fa") + " -o small");
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_NE(small.err.find("too few to train on"), std::string::npos) << small.err;
  EXPECT_NE(s.Read("small/summary.tsv").find("\tecoli_k12_mg1655\t"), std::string::npos);
  EXPECT_FALSE(s.Exists("small/model.mat"));

  RunResult large = Annotate(s, Fixture_Path("ecoli_150kb.fa.gz") + " -o large");
  ASSERT_EQ(large.status, 0) << large.err;
  EXPECT_NE(large.err.find("Round 1:"), std::string::npos) << large.err;
  EXPECT_NE(s.Read("large/summary.tsv").find("\tself-trained\t"), std::string::npos);
  ASSERT_TRUE(s.Exists("large/model.mat"));
  // The trained model predicts the same genes when given back.
  RunResult again =
      Annotate(s, Fixture_Path("ecoli_150kb.fa.gz") + " -o again --model large/model.mat --starts large/starts.tsv");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(s.Read("again/genes.gff3"), s.Read("large/genes.gff3"));
}

TEST(AnnotateRun, RefusalsNameTheirCauseAndLeaveNothing)
{
  Scratch s;
  s.Write("empty.fa", "");
  s.Write("text.fa", "this is not a sequence\n");
  s.Write("nobases.fa", ">ok\nACGTACGT\n>gap\nNNNNNNNN\n");
  s.Write("reads.fq", "@r1\nACGT\n+\nIIII\n");
  s.Write("good.fa", ">g\nACGTACGTAAATTTGGG\n");
  s.Write("file", "");
  // A model matrix of zeros, as build-matrix makes of an empty text.
  s.Write("zeros.txt", "");
  ASSERT_EQ(s.Command(std::string(BUILD_MATRIX_PROGRAM) + " zeros.txt").status, 0);
  struct Case {
    std::string Args, Message;
  } cases[] = {
      {"missing.fa -o out", "ERROR:  cannot read missing.fa"},
      {"empty.fa -o out", "ERROR:  empty.fa is empty"},
      {"text.fa -o out", "ERROR:  text.fa is not FASTA"},
      {"reads.fq -o out", "ERROR:  reads.fq is not FASTA"},
      {"nobases.fa -o out", "ERROR:  nobases.fa: record gap has no usable bases"},
      {"good.fa -o file/out", "ERROR:  cannot create output folder file/out"},
      {"good.fa", "ERROR:  no output folder given"},
      {"good.fa -o out --threads 0", "ERROR:  --threads needs a number"},
      {"good.fa -o out -g 2", "ERROR:  genetic code 2 is not supported"},
      {"good.fa -o out --model nothing.mat", "ERROR:  cannot read model nothing.mat"},
      {"good.fa -o out --model empty.fa", "ERROR:  model empty.fa is not a model matrix"},
      {"good.fa -o out --model zeros.txt.mat", "ERROR:  model zeros.txt.mat holds only zero probabilities"},
      {"good.fa -o out --model good.fa", "ERROR:  model good.fa is not a model matrix"},
      {"good.fa -o out --frobnicate", "ERROR:  unknown option --frobnicate"},
      {"good.fa -o out --starts nothing.tsv", "ERROR:  cannot read start signal nothing.tsv"},
      {"good.fa -o out --starts good.fa", "ERROR:  start signal good.fa line 1: unknown entry '>g'"},
      {"good.fa -o out --frameshift-score 0", "ERROR:  --frameshift-score needs a cost from 1 to 999"},
      {"good.fa -o out --frameshift-score 2x", "ERROR:  --frameshift-score needs a cost from 1 to 999"},
      {"good.fa -o out --frameshift-score 0.5", "ERROR:  --frameshift-score needs a cost from 1 to 999"},
      {"good.fa -o out --frameshift-score nan", "ERROR:  --frameshift-score needs a cost from 1 to 999"},
      {"good.fa -o out --frameshift-score 30 --long-reads", "ERROR:  --frameshift-score is for runs without"},
      {"good.fa -o out --frameshift-score 30 --protein-hits good.fa", "ERROR:  --frameshift-score is for runs without"},
  };
  for (const Case& c : cases) {
    RunResult r = Annotate(s, c.Args);
    EXPECT_EQ(r.status, 1) << c.Args;
    EXPECT_EQ(r.err.find(c.Message), 0u) << c.Args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.Args << ": " << r.err;
    EXPECT_FALSE(s.Exists("out")) << c.Args;
  }

  // Outputs that exist are not replaced without --force.
  ASSERT_EQ(Annotate(s, "good.fa -q -o kept").status, 0);
  s.Write("kept/genes.gff3", "mine\n");
  RunResult r = Annotate(s, "good.fa -q -o kept");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kept/genes.gff3 exists already (use --force"), std::string::npos) << r.err;
  EXPECT_EQ(s.Read("kept/genes.gff3"), "mine\n");
  EXPECT_EQ(Annotate(s, "good.fa -q -o kept --force").status, 0);
  EXPECT_NE(s.Read("kept/genes.gff3"), "mine\n");

  // Missing folders on the way are made, and taken away again by a failed run.
  EXPECT_EQ(Annotate(s, "good.fa -q -o deep/er/out").status, 0);
  EXPECT_TRUE(s.Exists("deep/er/out/summary.tsv"));
  EXPECT_EQ(Annotate(s, "good.fa -q -o gone/out --model empty.fa").status, 1);
  EXPECT_FALSE(s.Exists("gone"));

  RunResult help = Annotate(s, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("usage: zelkan-annotate"), 0u);
}

// --long-reads on a clean genome and on a draft of it with a missing base in
// a homopolymer run every 1.5 kb: the clean genome keeps its broken-gene
// training off, learns its start signal round by round and calls no more
// shifts than without the option; the draft trains on its broken genes,
// scores its training rounds' starts by the parameter file (the learned
// signal serves the final prediction only) and finds more of the missing
// bases.
TEST(AnnotateRun, LongReadsTrainOnBrokenGenesOfADraftOnly)
{
  Scratch s;
  RunResult unzip = s.Command("gzip -dc " + Fixture_Path("ecoli_150kb.fa.gz"));
  ASSERT_EQ(unzip.status, 0);
  std::vector<std::string> lines = Lines(unzip.out);
  ASSERT_FALSE(lines.empty());
  std::string clean;
  for (size_t k = 1; k < lines.size(); k++) clean += lines[k];
  std::string draft;
  std::vector<int> missing;  // 1-based draft position of the base before each gap, as the table writes it
  size_t next = 1500;
  for (size_t p = 0; p < clean.size();) {
    size_t q = p + 1;
    while (q < clean.size() && clean[q] == clean[p]) q++;
    if (q - p >= 3 && p >= next) {
      draft.append(clean, p, q - p - 1);
      missing.push_back((int)draft.size());
      next = q + 1500;
    } else {
      draft.append(clean, p, q - p);
    }
    p = q;
  }
  ASSERT_GT(missing.size(), 80u);
  s.Write("clean.fa", lines[0] + "\n" + clean + "\n");
  s.Write("draft.fa", lines[0] + "\n" + draft + "\n");

  auto shift_positions = [&](const std::string& dir) {
    std::vector<int> at;
    for (const std::string& line : Lines(s.Read(dir + "/frameshifts.tsv")))
      if (line[0] != '#') at.push_back(std::stoi(Fields(line)[1]));
    return at;
  };
  auto found = [&](const std::vector<int>& calls) {
    int n = 0;
    for (int m : missing)
      for (int c : calls)
        if (std::abs(c - m) <= 10) {
          n++;
          break;
        }
    return n;
  };
  for (const char* name : {"clean", "draft"}) {
    const std::string n(name);
    RunResult plain = Annotate(s, n + ".fa --threads 2 -o " + n + "_plain");
    ASSERT_EQ(plain.status, 0) << plain.err;
    RunResult lr = Annotate(s, n + ".fa --threads 2 --long-reads -o " + n + "_long");
    ASSERT_EQ(lr.status, 0) << lr.err;
    EXPECT_EQ(plain.err.find("frameshifts per Mb"), std::string::npos) << plain.err;
    EXPECT_NE(s.Read(n + "_long/summary.tsv").find("## long_read_errors\tdeletions "), std::string::npos);
    const std::vector<int> before = shift_positions(n + "_plain"), after = shift_positions(n + "_long");
    if (n == "clean") {
      EXPECT_NE(lr.err.find("the genes they break do not train"), std::string::npos) << lr.err;
      EXPECT_EQ(lr.err.find("train in their fragments"), std::string::npos) << lr.err;
      EXPECT_LE(after.size(), before.size());
      EXPECT_NE(lr.err.find("Starts moved upstream"), std::string::npos) << lr.err;
      EXPECT_TRUE(s.Exists(n + "_long/starts.tsv"));
    } else {
      EXPECT_NE(lr.err.find("the genes they break train in their fragments"), std::string::npos) << lr.err;
      EXPECT_NE(lr.err.find("Start signal:"), std::string::npos) << lr.err;
      EXPECT_EQ(lr.err.find("Starts moved upstream"), std::string::npos) << lr.err;
      EXPECT_TRUE(s.Exists(n + "_long/starts.tsv"));
      EXPECT_NE(plain.err.find("Starts moved upstream"), std::string::npos) << plain.err;
      EXPECT_GT(found(after), found(before) + 10) << found(after) << " against " << found(before) << " of " << missing.size();
    }
  }
}

TEST(AnnotateRun, ALongRecordReadInJoinedPiecesGivesTheGenesOfOneWholeParse)
{
  // 616 kb: the E. coli stretch three times, thrA with its two shifts, the
  // stretch once more and a tail, so that the final prediction runs in two
  // pieces (none longer than 500 kb), the shifted gene lies in the second,
  // and the record's length is no multiple of 3. --posteriors parses the
  // record whole. The pieces take their shares of the record's frameshift
  // scores: those of long reads, and of the protein hits moved to thrA's
  // place in the record.
  Scratch s;
  std::vector<Assembly_Record> stretch, thr;
  std::string error;
  ASSERT_TRUE(Read_Assembly(Fixture_Path("ecoli_150kb.fa.gz").c_str(), stretch, error)) << error;
  ASSERT_TRUE(Read_Assembly(Fixture_Path("thrA_shifted.fa").c_str(), thr, error)) << error;
  const std::string& e = stretch[0].Letters;
  const int offset = 3 * (int)e.size();
  const std::string letters = e + e + e + thr[0].Letters + e + e.substr(0, 10001);
  std::string fasta = ">long\n";
  for (size_t p = 0; p < letters.size(); p += 80) fasta += letters.substr(p, 80) + "\n";
  s.Write("long.fa", fasta);
  std::string hits;
  for (const std::string& line : Lines(Fixture("thrA_shifted.hits.tsv"))) {
    std::vector<std::string> f = Fields(line);
    if (f.size() != 13 || f[0] != "thrA_shifted") continue;
    f[0] = "long";
    f[6] = std::to_string(std::stoi(f[6]) + offset);
    f[7] = std::to_string(std::stoi(f[7]) + offset);
    for (size_t k = 0; k < f.size(); k++) hits += f[k] + (k + 1 < f.size() ? "\t" : "\n");
  }
  s.Write("long.hits.tsv", hits);
  const std::string args =
      " long.fa -q --long-reads --protein-hits long.hits.tsv --model " + std::string(DATA_DIR) + "/default.mat";
  RunResult pieces = Annotate(s, args + " -o pieces");
  ASSERT_EQ(pieces.status, 0) << pieces.err;
  RunResult whole = Annotate(s, args + " --posteriors -o whole");
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (const char* name : {"genes.gff3", "proteins.faa", "genes.fna", "corrected.fna"})
    EXPECT_EQ(s.Read(std::string("pieces/") + name), s.Read(std::string("whole/") + name)) << name;
  EXPECT_GT(Lines(s.Read("pieces/genes.gff3")).size(), 1000u);
  // The frameshift rows, but for the posterior column: thrA's two shifts,
  // both shown by the protein, among them.
  const std::string table = s.Read("pieces/frameshifts.tsv");
  std::vector<std::string> a = Lines(table), b = Lines(s.Read("whole/frameshifts.tsv"));
  int shown = 0;
  for (const std::string& row : a) {
    std::vector<std::string> f = Fields(row);
    if (f.size() == 11 && f[7] == "both" && f[8] == "b0002")
      shown += (f[1] == std::to_string(offset + 1200) && f[2] == "deletion") +
               (std::abs(std::stoi(f[1]) - (offset + 1800)) <= 3 && f[2] == "insertion");
  }
  EXPECT_EQ(shown, 2) << table;
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 1; k < a.size(); k++) {
    std::vector<std::string> x = Fields(a[k]), y = Fields(b[k]);
    ASSERT_GE(x.size(), 7u);
    ASSERT_EQ(x.size(), y.size());
    x[6] = y[6] = "";
    EXPECT_EQ(x, y) << a[k];
  }
}
