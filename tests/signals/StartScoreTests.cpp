// Start arrays BF and BR: which entries can hold a start, the upstream windows
// on both strands, the default energy near the ends and the simple mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sequence/DNASeq.h"
#include "signals/Energy.h"
#include "signals/StartScores.h"

namespace {

const float Unwritten = -7.0f;
const double RT = 0.5826;

struct StartArrays {
  std::vector<float> BF, BR;
};

StartArrays Full_Mode(const std::string& letters, double S, double K)
{
  setenv("ZELKAN_DIR", ENERGY_DATA_DIR, 1);
  DNASeq seq = DNASeq::From_Letters(letters.c_str());
  StartArrays a{std::vector<float>(letters.size() + 1, Unwritten), std::vector<float>(letters.size() + 1, Unwritten)};
  Locate_RBS(seq, a.BF.data(), a.BR.data(), S, K);
  return a;
}

std::string Random_Letters(int n, unsigned seed)
{
  std::mt19937 random(seed);
  std::string s(n, 'a');
  for (char& c : s) c = "acgt"[random() % 4];
  return s;
}

std::string Reverse_Complement(const std::string& s)
{
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'a' ? 't' : c == 'c' ? 'g' : c == 'g' ? 'c' : c == 't' ? 'a' : 'n';
  return r;
}

// The start score by hand: b = w S / (1 + K e^(dG / RT)), at least e^-50, times P.
float Expected_Score(double P, double w, double dG, double S, double K)
{
  return (float)(std::max(exp(-50.0), w * S / (1 + K * exp(dG / RT))) * P);
}

float Window_Energy(const char* pattern, const std::string& window)
{
  std::string p = pattern;
  return Duplex_Energy(&p[0], window.c_str());
}

// A letter of the codon can be read as one of the bases in the set.
bool May_Be(char letter, const char* bases) { return letter == 'n' || strchr(bases, letter); }

TEST(StartScores, EveryEntryIsWrittenAndZeroExactlyWhereNoStartCanBe)
{
  std::string s = Random_Letters(600, 5);
  for (int i = 0; i < 600; i += 37) s[i] = 'n';
  std::string rc = Reverse_Complement(s);
  const int n = s.size();
  for (double S : {1.0, 0.0}) {
    StartArrays a = Full_Mode(s, S, 1e30);  // a very weak RBS everywhere
    for (int i = 0; i + 2 < n; i++) {
      bool start = May_Be(s[i], "agt") && May_Be(s[i + 1], "t") && May_Be(s[i + 2], "g");
      EXPECT_EQ(a.BF[i + 3] > 0, start) << "forward codon at " << i;
      EXPECT_TRUE(start || a.BF[i + 3] == 0);
      int q = n - 1 - i;  // reverse codon whose first base is at i
      bool reverse_start = i >= 2 && May_Be(rc[q], "agt") && May_Be(rc[q + 1], "t") && May_Be(rc[q + 2], "g");
      if (i >= 2) {
        EXPECT_EQ(a.BR[i - 2] > 0, reverse_start) << "reverse codon at " << i;
        EXPECT_TRUE(reverse_start || a.BR[i - 2] == 0);
      }
    }
    for (int i : {0, 1, 2}) EXPECT_EQ(a.BF[i], 0);
    for (int i : {n - 2, n - 1, n}) EXPECT_EQ(a.BR[i], 0);
    EXPECT_EQ(std::count(a.BF.begin(), a.BF.end(), Unwritten), 0);
    EXPECT_EQ(std::count(a.BR.begin(), a.BR.end(), Unwritten), 0);
  }
}

TEST(StartScores, WindowsEndThreeBasesBeforeTheCodonAndTheEndsUseTheDefaultEnergy)
{
  const double S = 2.0, K = 0.05;
  for (const char* pattern : {"attcctcca", "AGGAGG"}) {
    SCOPED_TRACE(pattern);
    Set_RBS_Pattern(pattern);
    // Forward ATG at 16 (no full window) and 40 (window 23..36, holding a
    // Shine-Dalgarno box); reverse ATG read leftwards from n - 17 (no full
    // window) and from 49 (window 66..53 on the other strand).
    std::string s = Random_Letters(120, 11);
    s.replace(16, 3, "atg");
    s.replace(26, 8, "taaggagg");
    s.replace(40, 3, "atg");
    s.replace(47, 3, "cat");
    s.replace(120 - 17 - 2, 3, "cat");
    std::string rc = Reverse_Complement(s);
    const int n = s.size();
    StartArrays a = Full_Mode(s, S, K);

    float forward = Window_Energy(pattern, s.substr(40 - 17, 14));
    EXPECT_EQ(a.BF[40 + 3], Expected_Score(1, 0.8, forward, S, K));
    EXPECT_EQ(a.BF[16 + 3], Expected_Score(1, 0.8, 4.0, S, K));
    EXPECT_NE(forward, 4.0f);

    float reverse = Window_Energy(pattern, rc.substr(n - 1 - (49 + 17), 14));
    EXPECT_EQ(a.BR[49 - 2], Expected_Score(1, 0.8, reverse, S, K));
    EXPECT_EQ(a.BR[n - 17 - 2], Expected_Score(1, 0.8, 4.0, S, K));
  }
  Set_RBS_Pattern("attcctcca");
}

TEST(StartScores, FirstBaseWeightAndCodonShareScaleTheScore)
{
  const double S = 3.0, K = 1.0;
  // Codons whose windows hold only c, which cannot pair with the default
  // pattern: dG = 4.0 for each.
  std::string s(70, 'c');
  s.replace(17, 3, "gtg");
  s.replace(40, 3, "ntg");
  s.replace(63, 3, "rtg");
  StartArrays a = Full_Mode(s, S, K);
  EXPECT_EQ(a.BF[17 + 3], Expected_Score(1, 0.1, 4.0, S, K));
  EXPECT_EQ(a.BF[40 + 3], Expected_Score(0.75, (0.8 + 0.1 + 0.1) / 3, 4.0, S, K));
  EXPECT_EQ(a.BF[63 + 3], Expected_Score(1, 0.45, 4.0, S, K));
}

TEST(StartScores, WithoutScaleEveryStartKeepsTheFloorTimesItsCodonShare)
{
  std::string s = Random_Letters(200, 3);
  s.replace(100, 3, "ntg");
  DNASeq seq = DNASeq::From_Letters(s.c_str());
  StartArrays a = Full_Mode(s, 0.0, 1.0);
  for (int i = 0; i + 2 < (int)s.size(); i++) {
    double P = seq.Start_Probability(i, +1, false);
    EXPECT_EQ(a.BF[i + 3], (float)(exp(-50.0) * P));
  }
  EXPECT_EQ(a.BF[103], (float)(exp(-50.0) * 0.75));
}

TEST(StartScores, AmbiguousWindowLettersAreScoredAsTheirResolvedBase)
{
  std::string s = Random_Letters(80, 9);
  s.replace(40, 3, "atg");
  std::string with_n = s, with_c = s;
  with_n[30] = 'n';  // inside the window 23..36
  with_c[30] = Resolved_Letters[15];
  StartArrays a = Full_Mode(with_n, 1.0, 0.1), b = Full_Mode(with_c, 1.0, 0.1);
  EXPECT_EQ(a.BF[43], b.BF[43]);
}

TEST(StartScores, ShortSequences)
{
  for (const char* letters : {"", "a", "at"}) {
    StartArrays a = Full_Mode(letters, 1.0, 1.0);
    EXPECT_EQ(std::count(a.BF.begin(), a.BF.end(), 0.0f), (long)a.BF.size()) << '"' << letters << '"';
    EXPECT_EQ(std::count(a.BR.begin(), a.BR.end(), 0.0f), (long)a.BR.size()) << '"' << letters << '"';
  }
  StartArrays f = Full_Mode("atg", 1.0, 1.0), r = Full_Mode("cat", 1.0, 1.0);
  EXPECT_EQ(f.BF, (std::vector<float>{0, 0, 0, Expected_Score(1, 0.8, 4.0, 1.0, 1.0)}));
  EXPECT_EQ(f.BR, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(r.BF, (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(r.BR, (std::vector<float>{Expected_Score(1, 0.8, 4.0, 1.0, 1.0), 0, 0, 0}));
}

TEST(StartScores, SimpleModeWeighsOnlyATGAndReadsNoFile)
{
  setenv("ZELKAN_DIR", "/nonexistent", 1);
  std::string s = "ggatgcgtgcttggntgccatcc";
  DNASeq seq = DNASeq::From_Letters(s.c_str());
  const int n = s.size();
  std::vector<float> BF(n + 1, Unwritten), BR(n + 1, Unwritten);
  Simple_Start_Scores(seq, BF.data(), BR.data(), 0.1);
  std::vector<float> forward(n + 1, 0), reverse(n + 1, 0);
  forward[2 + 3] = 0.1f;                  // atg
  forward[14 + 3] = (float)(0.1 * 0.25);  // ntg: one reading in four is atg
  reverse[20 - 2] = 0.1f;                 // cat read leftwards from 20
  EXPECT_EQ(BF, forward);
  EXPECT_EQ(BR, reverse);

  std::vector<float> tiny(2, Unwritten);
  DNASeq one = DNASeq::From_Letters("a");
  Simple_Start_Scores(one, tiny.data(), tiny.data(), 0.1);
  EXPECT_EQ(tiny, (std::vector<float>{0, 0}));
}

}  // namespace

// Start scoring on tables loaded once, from several threads at once: every
// thread gets exactly the scores of a call on its own.
TEST(StartScores, ThreadsScoringAtOnceGetTheScoresOfASingleCall)
{
  setenv("ZELKAN_DIR", ENERGY_DATA_DIR, 1);
  Load_Energy_Tables();
  Prepare_Start_Scoring();
  const int threads = 4, n = 20000;
  std::vector<DNASeq> seqs;
  std::vector<StartArrays> alone(threads), together(threads);
  for (int t = 0; t < threads; t++) {
    seqs.push_back(DNASeq::From_Letters(Random_Letters(n, 100 + t).c_str()));
    for (StartArrays* a : {&alone[t], &together[t]}) a->BF.assign(n + 1, Unwritten), a->BR.assign(n + 1, Unwritten);
    Score_Starts(seqs[t], alone[t].BF.data(), alone[t].BR.data(), 2.0, 1.5);
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] { Score_Starts(seqs[t], together[t].BF.data(), together[t].BR.data(), 2.0, 1.5); });
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; t++) {
    EXPECT_EQ(together[t].BF, alone[t].BF) << "thread " << t;
    EXPECT_EQ(together[t].BR, alone[t].BR) << "thread " << t;
  }
}

// Any stretch of the start arrays, scored on its own, holds the entries the
// whole arrays hold, including the zeros near both ends and the windows that
// reach past them.
TEST(StartScores, AnyStretchScoresAsTheWholeSequenceDoes)
{
  setenv("ZELKAN_DIR", ENERGY_DATA_DIR, 1);
  Load_Energy_Tables();
  for (int n : {1, 2, 3, 4, 40, 500}) {
    std::string letters = Random_Letters(n, 7 + n);
    for (int i = 0; i < n; i += 9) letters.replace(i, std::min(3, n - i), "atg", std::min(3, n - i));
    for (int i = 5; i < n; i += 13) letters.replace(i, std::min(3, n - i), "cat", std::min(3, n - i));
    if (n > 100) letters[250] = 'n';
    DNASeq seq = DNASeq::From_Letters(letters.c_str());
    StartArrays whole{std::vector<float>(n + 1, Unwritten), std::vector<float>(n + 1, Unwritten)};
    Score_Starts(seq, whole.BF.data(), whole.BR.data(), 2.0, 1.5);
    const int cuts[][2] = {{0, n + 1}, {0, 1}, {0, 3}, {2, 7}, {n - 3, n + 1}, {n, n + 1}, {n - 2, n}, {20, 45}, {240, 260}};
    for (const auto& c : cuts) {
      const int from = std::max(0, std::min(c[0], n)), to = std::max(from, std::min(c[1], n + 1));
      SCOPED_TRACE("length " + std::to_string(n) + ", entries " + std::to_string(from) + " .. " + std::to_string(to));
      std::vector<float> bf(to - from, Unwritten), br(to - from, Unwritten);
      Score_Start_Range(seq, from, to, bf.data(), br.data(), 2.0, 1.5);
      EXPECT_EQ(bf, std::vector<float>(whole.BF.begin() + from, whole.BF.begin() + to));
      EXPECT_EQ(br, std::vector<float>(whole.BR.begin() + from, whole.BR.begin() + to));
    }
  }
}
