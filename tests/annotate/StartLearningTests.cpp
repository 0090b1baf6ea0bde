// The start signal learned from a genome's genes: a planted ribosome binding
// site and start-codon usage are found, the file of the signal reads back,
// and a malformed one is refused naming its line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "annotate/StartLearning.h"
#include "sequence/DNASeq.h"
#include "signals/Energy.h"

namespace {

const char* const Stops[] = {"taa", "tag", "tga"};

uint8_t Digit(char c) { return Letter_Digit(c); }

std::string Random_Codon(std::mt19937& random)
{
  for (;;) {
    std::string c;
    for (int k = 0; k < 3; k++) c += "acgt"[random() % 4];
    if (c != "taa" && c != "tag" && c != "tga" && c != "atg" && c != "gtg" && c != "ttg") return c;
  }
}

bool Has_Stop_In_Frame(const std::string& s, size_t from)
{
  for (size_t p = from; p + 3 <= s.size(); p += 3)
    for (const char* stop : Stops)
      if (s.compare(p, 3, stop) == 0) return true;
  return false;
}

std::string Reverse_Complement(const std::string& s)
{
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'a' ? 't' : c == 'c' ? 'g' : c == 'g' ? 'c' : 'a';
  return r;
}

// Writes m into s to end gap bases before the codon at p.
void Plant(std::string& s, int p, const std::string& m, int gap) { s.replace(p - gap - m.size(), m.size(), m); }

// A genome of 400 genes on both strands. Each gene's open reading frame opens
// 25 codons upstream of its start with a stop codon and holds two other ATGs
// upstream and two inside. The true start has the motif before it, the other
// ATGs a decoy that pairs as part of the motif does, so that only the stretch
// of the rRNA tail that pairs with the whole motif tells them apart. A third
// of the true starts are GTG; with ttg, another third are TTG.
void Planted_Genome(const std::string& motif, const std::string& decoy, unsigned seed, Genome_Record& record,
                    std::vector<Gene>& genes, bool ttg = false)
{
  std::mt19937 random(seed);
  std::string genome;
  for (int g = 0; g < 400; g++) {
    std::string upstream;
    do {
      upstream = "taa";
      for (int c = 0; c < 24; c++) upstream += (c == 6 || c == 14) ? std::string("atg") : Random_Codon(random);
      Plant(upstream, 3 * 7, decoy, 5);
      Plant(upstream, 3 * 15, decoy, 5);
      Plant(upstream, (int)upstream.size(), motif, 5);
    } while (Has_Stop_In_Frame(upstream, 3));
    std::string body;
    do {
      body = g % 3 == 0 ? "gtg" : ttg && g % 3 == 1 ? "ttg" : "atg";
      for (int c = 0; c < 150; c++) body += (c == 20 || c == 45) ? std::string("atg") : Random_Codon(random);
      Plant(body, 3 * 21, decoy, 5);
      Plant(body, 3 * 46, decoy, 5);
    } while (Has_Stop_In_Frame(body, 0));
    body += "taa";
    std::string spacer;
    for (int k = 0; k < 40 + (int)(random() % 20); k++) spacer += "acgt"[random() % 4];
    genome += spacer;
    const bool reverse = g % 2 == 1;
    const int at = (int)genome.size();
    const std::string gene = upstream + body;
    genome += reverse ? Reverse_Complement(gene) : gene;
    const int left = reverse ? at : at + (int)upstream.size();
    const int right = reverse ? at + (int)body.size() - 1 : at + (int)gene.size() - 1;
    genes.push_back(Gene{0, left, right, reverse});
  }
  record.Id = "planted";
  for (char c : genome) record.Digits.push_back(Digit(c));
}

Start_Signal Parameter_File_Signal()
{
  Start_Signal s;
  s.Pattern = "attcctcca";
  s.Codon_Weight[0] = 0.4;
  s.Codon_Weight[1] = s.Codon_Weight[2] = 0.05;
  s.RBS_Exponent = 8;
  return s;
}

}  // namespace

// Share of the genes whose true start has a higher start probability under
// the signal than every other start codon of its open reading frame.
double Share_Started_Right(const Genome_Record& record, const std::vector<Gene>& genes, const Start_Signal& signal)
{
  std::string letters;
  for (uint8_t d : record.Digits) letters += "acgtn"[d];
  DNASeq seq = DNASeq::From_Letters(letters.c_str());
  const int n = seq.Length;
  std::vector<float> EF, ER, BF(n + 1), BR(n + 1);
  Start_Energies(seq, signal.Pattern, +1, EF);
  Start_Energies(seq, signal.Pattern, -1, ER);
  Starts_From_Energies(seq, EF.data(), ER.data(), signal, BF.data(), BR.data());
  // The start probability of the codon whose first base is k bases into the
  // gene's strand (negative: upstream).
  auto at = [&](const Gene& g, int k) { return g.Reverse ? BR[g.Right - k - 2] : BF[g.Left + k + 3]; };
  int right = 0;
  for (const Gene& g : genes) {
    const float start = at(g, 0);
    bool best = true;
    for (int k : {-3 * 18, -3 * 10, 3 * 21, 3 * 46}) best = best && at(g, k) > 0 && at(g, k) < start;
    right += best;
  }
  return (double)right / genes.size();
}

TEST(StartLearning, FindsThePlantedBindingSiteAndCodonUsage)
{
  setenv("ZELKAN_DIR", DATA_DIR, 1);
  Load_Energy_Tables();
  // The other ATGs carry the motif's GGAGG core (decoy): the whole motif
  // pairs best with the enteric tail beyond CCUCC in the first case, with
  // the firmicute one before it in the second.
  const struct {
    std::string Motif, Decoy;
  } cases[] = {{"ggaggtgatc", "ggagg"}, {"agaaaggagg", "ggagg"}};
  for (const auto& c : cases) {
    std::vector<Genome_Record> records(1);
    std::vector<Gene> genes;
    Planted_Genome(c.Motif, c.Decoy, 7, records[0], genes);
    std::vector<Start_Candidate> candidates;
    Collect_Start_Candidates(records, genes, false, 1000, 300, candidates);
    // Every gene gives its start, two ATGs upstream and two inside (and the
    // start codons that the planted letters make).
    ASSERT_GE(candidates.size(), 5u * genes.size()) << c.Motif;
    Start_Signal signal;
    const Start_Signal reference = Parameter_File_Signal();
    Learn_Start_Signal(records, genes, false, Candidate_Patterns(), reference, signal);
    // The patterns tried on three threads give the same signal, bit for bit.
    Start_Signal threaded;
    Learn_Start_Signal(records, genes, false, Candidate_Patterns(), reference, threaded, 3);
    EXPECT_EQ(threaded.Pattern, signal.Pattern) << c.Motif;
    EXPECT_EQ(threaded.RBS_Exponent, signal.RBS_Exponent) << c.Motif;
    for (int k = 0; k < 3; k++) EXPECT_EQ(threaded.Codon_Weight[k], signal.Codon_Weight[k]) << c.Motif;
    // The learned signal puts most genes' starts above their other start
    // codons (GTG starts with a weaker motif may lose to an ATG), clearly
    // more often than the parameter file's.
    const double learned = Share_Started_Right(records[0], genes, signal);
    EXPECT_GT(learned, 0.65) << c.Motif << " " << signal.Pattern;
    EXPECT_GT(learned, Share_Started_Right(records[0], genes, reference) + 0.1) << c.Motif << " " << signal.Pattern;
    // The stretch of the core before the planted starts outweighs having
    // none, and the same stretch at other distances, at the distance it was planted: ggagg ending 10 bases before the
    // codon in the first case, aggagg 5 bases before it in the second.
    ASSERT_TRUE(signal.Has_Context) << c.Motif;
    const int planted = c.Motif == "ggaggtgatc" ? 1 + 2 * Motif_Distances + 3 : 1 + 3 * Motif_Distances + 1;
    const int nearest = planted - (planted - 1) % Motif_Distances;
    EXPECT_GT(signal.Motif[planted], signal.Motif[0] + 1) << c.Motif;
    for (int m = nearest; m < nearest + Motif_Distances; m++)
      if (m != planted) {
        EXPECT_GT(signal.Motif[planted], signal.Motif[m]) << c.Motif << " " << m;
      }
    // A third of the starts are GTG and hardly any other start codon is: GTG
    // weighs far more against ATG than the parameter file's eighth. (Here
    // the planted letters around the starts tell every start apart, so the
    // codons are read on the fit without the context terms.)
    Start_Signal pairing_only;
    Fit_Start_Signal(candidates, {signal.Pattern}, reference, pairing_only);
    EXPECT_GT(pairing_only.Codon_Weight[1] / pairing_only.Codon_Weight[0], 0.3) << c.Motif;

    // Genes cut short to their first inner ATG grow back to their planted
    // starts under the learned signal, never past the stop codon upstream.
    std::string letters;
    for (uint8_t d : records[0].Digits) letters += "acgtn"[d];
    DNASeq seq = DNASeq::From_Letters(letters.c_str());
    const int n = seq.Length;
    std::vector<std::vector<float>> EF(1), ER(1), BF(1, std::vector<float>(n + 1)), BR = BF;
    Start_Energies(seq, signal.Pattern, +1, EF[0]);
    Start_Energies(seq, signal.Pattern, -1, ER[0]);
    Starts_From_Energies(seq, EF[0].data(), ER[0].data(), signal, BF[0].data(), BR[0].data());
    std::vector<Gene> cut = genes;
    for (Gene& g : cut) (g.Reverse ? g.Right : g.Left) += g.Reverse ? -3 * 21 : 3 * 21;
    const int moved = Move_Starts_Upstream(records, BF, BR, false, 300, cut);
    int back = 0;
    for (size_t k = 0; k < genes.size(); k++) {
      back += cut[k].Left == genes[k].Left && cut[k].Right == genes[k].Right;
      // The stop codon that opens the frame lies 25 codons before the start.
      EXPECT_LE(cut[k].Right - cut[k].Left, genes[k].Right - genes[k].Left + 3 * 24) << k;
    }
    EXPECT_GT(back, learned * genes.size() - 10) << c.Motif;
    EXPECT_GE(moved, back);
  }
}

TEST(StartLearning, SignalFileReadsBackAndMalformedFilesNameTheirLine)
{
  Start_Signal s;
  s.Pattern = "tctttcctcc";
  s.Codon_Weight[0] = 0.123456789;
  s.Codon_Weight[1] = 0.0101;
  s.Codon_Weight[2] = 0.002;
  s.RBS_Exponent = 3.75;
  Round_Trip(s);
  Start_Signal read;
  std::string error;
  ASSERT_TRUE(Parse_Start_Signal(Start_Signal_Text(s), "f", read, error)) << error;
  EXPECT_EQ(read.Pattern, s.Pattern);
  for (int c = 0; c < 3; c++) EXPECT_EQ(read.Codon_Weight[c], s.Codon_Weight[c]);
  EXPECT_EQ(read.RBS_Exponent, s.RBS_Exponent);
  EXPECT_EQ(Start_Signal_Text(read), Start_Signal_Text(s));

  EXPECT_FALSE(read.Has_Context);
  EXPECT_EQ(Start_Signal_Text(s).find("context"), std::string::npos);

  // The context terms read back too, and a file that has them is refused
  // unless it has them all.
  s.Has_Context = true;
  for (int k = 0; k < Context_Length; k++)
    for (int b = 0; b < 4; b++) s.Context[k][b] = (float)(0.01 * (k - 16) * (b + 1));
  for (int m = 0; m < Motif_Classes; m++) s.Motif[m] = (float)(1.5 - 0.13 * m);
  Round_Trip(s);
  const std::string text = Start_Signal_Text(s);
  ASSERT_TRUE(Parse_Start_Signal(text, "f", read, error)) << error;
  ASSERT_TRUE(read.Has_Context);
  for (int k = 0; k < Context_Length; k++)
    for (int b = 0; b < 4; b++) EXPECT_EQ(read.Context[k][b], s.Context[k][b]) << k;
  for (int m = 0; m < Motif_Classes; m++) EXPECT_EQ(read.Motif[m], s.Motif[m]) << m;
  EXPECT_EQ(Start_Signal_Text(read), text);
  EXPECT_NE(text.find("\ncontext\t-1\t"), std::string::npos);
  EXPECT_NE(text.find("\ncontext\t3\t"), std::string::npos);
  EXPECT_NE(text.find("\nmotif\t6\t"), std::string::npos);
  auto without = [&](const std::string& line) {
    const size_t at = text.find(line);
    return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
  };
  const struct {
    std::string Text, Error;
  } bad_context[] = {
      {without("context\t-7\t"), "f: the context terms need all 32 context and 5 motif lines"},
      {without("motif\tnone\t"), "f: the context terms need all 32 context and 5 motif lines"},
      {text + "context\t-7\t0\t0\t0\t0\n", "f line 44: 'context -7' given twice"},
      {text + "context\t0\t0\t0\t0\t0\n", "f line 44: a context position lies in -20..-1 or 3..14"},
      {text + "motif\t7\t0\t0\t0\t0\t0\n", "f line 44: a motif line names 'none' or a length of 3 to 6"},
      {without("motif\t4\t") + "motif\t4\t0\t0\t0\t0\n", "f line 43: 'motif 4' needs 5 numbers"},
      {without("context\t5\t") + "context\t5\t0\tx\t0\t0\n", "f line 43: 'context 5' needs 4 numbers"},
  };
  for (const auto& b : bad_context) {
    EXPECT_FALSE(Parse_Start_Signal(b.Text, "f", read, error)) << b.Text;
    EXPECT_EQ(error, b.Error);
  }

  // Whether tandem start codons favour the upstream one reads back; the
  // signals of earlier runs, without the line, leave them as they score.
  s.Tandem_Starts = true;
  ASSERT_TRUE(Parse_Start_Signal(Start_Signal_Text(s), "f", read, error)) << error;
  EXPECT_TRUE(read.Tandem_Starts);
  EXPECT_EQ(Start_Signal_Text(read), Start_Signal_Text(s));
  ASSERT_TRUE(Parse_Start_Signal(text, "f", read, error)) << error;
  EXPECT_FALSE(read.Tandem_Starts);
  EXPECT_FALSE(Parse_Start_Signal(text + "tandem\tdownstream\n", "f", read, error));
  EXPECT_EQ(error, "f line 44: 'tandem' takes the word 'upstream'");
  EXPECT_FALSE(Parse_Start_Signal(text + "tandem\tupstream\ntandem\tupstream\n", "f", read, error));
  EXPECT_EQ(error, "f line 45: 'tandem' given twice");

  // So do the shares of GTG and TTG without a binding site; without the
  // lines they keep their weights, as in the signals of earlier runs.
  for (int c = 0; c < 3; c++) EXPECT_EQ(read.Share_Without_Site[c], 1);
  EXPECT_EQ(text.find("_without_site"), std::string::npos);
  s.Share_Without_Site[2] = 0.1;
  ASSERT_TRUE(Parse_Start_Signal(Start_Signal_Text(s), "f", read, error)) << error;
  EXPECT_EQ(read.Share_Without_Site[1], 1);
  EXPECT_EQ(read.Share_Without_Site[2], 0.1);
  EXPECT_EQ(Start_Signal_Text(s).find("gtg_without_site"), std::string::npos);
  s.Share_Without_Site[1] = 0.5;
  ASSERT_TRUE(Parse_Start_Signal(Start_Signal_Text(s), "f", read, error)) << error;
  EXPECT_EQ(read.Share_Without_Site[1], 0.5);
  EXPECT_EQ(Start_Signal_Text(read), Start_Signal_Text(s));
  for (const char* key : {"gtg_without_site", "ttg_without_site"}) {
    for (const char* share : {"0", "1.5", "some"}) {
      EXPECT_FALSE(Parse_Start_Signal(text + key + "\t" + share + "\n", "f", read, error)) << share;
      EXPECT_EQ(error, std::string("f line 44: '") + key + "' takes a share in (0, 1]");
    }
    EXPECT_FALSE(Parse_Start_Signal(text + key + "\t0.5\n" + key + "\t0.5\n", "f", read, error));
    EXPECT_EQ(error, std::string("f line 45: '") + key + "' given twice");
  }
  EXPECT_FALSE(Parse_Start_Signal(text + "atg_without_site\t0.5\n", "f", read, error));
  EXPECT_EQ(error, "f line 44: unknown entry 'atg_without_site'");

  const std::string good = "pattern\tattcctcca\natg\t0.4\ngtg\t0.05\nttg\t0.05\n";
  const struct {
    std::string Text, Error;
  } bad[] = {
      {good, "f: no 'rbs_exponent' entry"},
      {good + "rbs_exponent\tlarge\n", "f line 5: 'rbs_exponent' needs a number"},
      {good + "rbs_exponent\tinf\n", "f line 5: 'rbs_exponent' needs a number"},
      {good + "rbs_exponent\t8\natg\t0.3\n", "f line 6: 'atg' given twice"},
      {"# start signal\nspacing\t7\n", "f line 2: unknown entry 'spacing'"},
      {"pattern\tATTCC\n", "f line 1: the pattern must be 1 to 11 letters a, c, g, t"},
      {"pattern\tattcctccactag\n", "f line 1: the pattern must be 1 to 11 letters a, c, g, t"},
      {"atg\t1\n", "f line 1: a start codon weight lies in [0, 1)"},
      {"gtg\t-0.1\n", "f line 1: a start codon weight lies in [0, 1)"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(Parse_Start_Signal(b.Text, "f", read, error)) << b.Text;
    EXPECT_EQ(error, b.Error) << b.Text;
  }
}

TEST(StartLearning, TTGKeepsAShareOfItsFittedWeight)
{
  // As many genes start at TTG as at GTG, with the same binding site: the
  // fit alone weighs TTG about 1.6 times GTG here (its decoys differ), but
  // TTG, which self-trained genes hold too often, keeps only part of that
  // weight, and GTG all of its own.
  setenv("ZELKAN_DIR", DATA_DIR, 1);
  Load_Energy_Tables();
  std::vector<Genome_Record> records(1);
  std::vector<Gene> genes;
  Planted_Genome("agaaaggagg", "ggagg", 11, records[0], genes, true);
  std::vector<Start_Candidate> candidates;
  Collect_Start_Candidates(records, genes, false, 1000, 300, candidates);
  Start_Signal signal;
  Fit_Start_Signal(candidates, Candidate_Patterns(), Parameter_File_Signal(), signal);
  const double gtg = signal.Codon_Weight[1] / signal.Codon_Weight[0], ttg = signal.Codon_Weight[2] / signal.Codon_Weight[0];
  EXPECT_GT(gtg, 0.5);
  EXPECT_GT(ttg / gtg, 0.2);
  EXPECT_LT(ttg / gtg, 0.7);
}

// Start probabilities of one strand of a sequence given by its forward
// letters (the reverse strand read off their reverse complement), at the
// slots of the start arrays: first base + 3 forward, first base - 2 reverse.
std::vector<float> Strand_Starts(const std::string& forward, int strand, const Start_Signal& signal)
{
  const std::string letters = strand > 0 ? forward : Reverse_Complement(forward);
  DNASeq seq = DNASeq::From_Letters(letters.c_str());
  std::vector<float> energy, starts(seq.Length + 1);
  Start_Energies(seq, signal.Pattern, strand, energy);
  Starts_From_Energies(seq, energy.data(), strand, signal, starts.data());
  return starts;
}

TEST(StartLearning, TandemStartsGiveTheUpstreamCodonTheBetterProbability)
{
  // Two start codons in a row after a stretch of the core; the motif terms
  // favour the downstream codon, whose stretch lies farther off. The
  // upstream one takes its probability when the stretch sits 5 or more bases
  // before it and it is the same codon or an ATG, on either strand.
  setenv("ZELKAN_DIR", DATA_DIR, 1);
  Load_Energy_Tables();
  Start_Signal signal = Parameter_File_Signal();
  signal.Has_Context = true;
  signal.RBS_Exponent = -20;  // the pairing counts for nothing: the motif terms decide
  signal.Codon_Weight[0] = signal.Codon_Weight[1] = signal.Codon_Weight[2] = 0.2;
  for (int m = 1; m < Motif_Classes; m++) signal.Motif[m] = (float)(0.5 * ((m - 1) % Motif_Distances));
  const std::string left = "ccatcaccacatcacaccatcaccacatcacacc", right = "aaacaacaaacaacaaacaacaaacaacaaa";
  const struct {
    std::string Site, Pair;
    bool Raised;
  } cases[] = {
      {"aggaggcacac", "atgatg", true},  // the stretch 5 bases before the upstream codon
      {"aggaggcac", "atgatg", false},   // 3 bases: too near for the upstream codon
      {"aggaggcacac", "gtggtg", true},
      {"aggaggcacac", "atgttg", true},
      {"aggaggcacac", "ttgatg", false},  // a TTG does not take an ATG's place
      {"cacacacacac", "atgatg", false},  // no stretch of the core
  };
  for (const auto& c : cases) {
    const std::string forward = left + c.Site + c.Pair + right;
    for (int strand : {+1, -1}) {
      const int n = (int)forward.size();
      signal.Tandem_Starts = false;
      const std::vector<float> without = Strand_Starts(forward, strand, signal);
      signal.Tandem_Starts = true;
      const std::vector<float> with = Strand_Starts(forward, strand, signal);
      // Slots of the two codons.
      const int up = (int)(left.size() + c.Site.size());
      const int up_slot = strand > 0 ? up + 3 : n - 1 - up - 2, down_slot = up_slot + 3 * strand;
      const std::string what = c.Site + " " + c.Pair + (strand > 0 ? " +" : " -");
      ASSERT_GT(without[up_slot], 0) << what;
      if (c.Raised) {
        ASSERT_GT(without[down_slot], without[up_slot]) << what;
      }
      EXPECT_EQ(with[down_slot], without[down_slot]) << what;
      EXPECT_EQ(with[up_slot], c.Raised ? without[down_slot] : without[up_slot]) << what;
      for (int k = 0; k <= n; k++) {
        if (k == up_slot) continue;
        EXPECT_EQ(with[k], without[k]) << what << " " << k;
      }
    }
  }
}

TEST(StartLearning, GTGAndTTGWithoutABindingSiteKeepTheirShares)
{
  // Only a GTG or TTG without a stretch of 4 or more letters of the core 5
  // to 15 bases before it loses weight: its start probability falls by its
  // share, flattened as the whole log start probability is; an ATG, and a
  // codon with a site, score as before, on either strand.
  setenv("ZELKAN_DIR", DATA_DIR, 1);
  Load_Energy_Tables();
  Start_Signal signal = Parameter_File_Signal();
  signal.Has_Context = true;
  signal.Codon_Weight[0] = signal.Codon_Weight[1] = signal.Codon_Weight[2] = 0.2;
  const std::string left = "ccatcaccacatcacaccatcaccacatcacacc", right = "aaacaacaaacaacaaacaacaaacaacaaa";
  const double ttg = std::pow(0.1, 0.8), gtg = std::pow(0.5, 0.8);
  const struct {
    std::string Site, Codon;
    double Ratio;
  } cases[] = {
      {"cacacacacac", "ttg", ttg},  // no stretch
      {"caggcacacac", "ttg", ttg},  // 3 letters are no site
      {"aggaggcacac", "ttg", 1},    // 6 letters 5 bases before
      {"aggaggcac", "ttg", ttg},    // 3 bases before: too near
      {"cacacacacac", "gtg", gtg},
      {"cagaggcacac", "gtg", 1},    // 4 letters
      {"cacacacacac", "atg", 1},
  };
  for (const auto& c : cases) {
    const std::string forward = left + c.Site + c.Codon + right;
    for (int strand : {+1, -1}) {
      const int n = (int)forward.size();
      signal.Share_Without_Site[1] = signal.Share_Without_Site[2] = 1;
      const std::vector<float> kept = Strand_Starts(forward, strand, signal);
      signal.Share_Without_Site[1] = 0.5, signal.Share_Without_Site[2] = 0.1;
      const std::vector<float> shared = Strand_Starts(forward, strand, signal);
      const int at = (int)(left.size() + c.Site.size());
      const int slot = strand > 0 ? at + 3 : n - 1 - at - 2;
      const std::string what = c.Site + " " + c.Codon + (strand > 0 ? " +" : " -");
      ASSERT_GT(kept[slot], 0) << what;
      EXPECT_NEAR(shared[slot] / kept[slot], c.Ratio, 1e-5) << what;
    }
  }
}
