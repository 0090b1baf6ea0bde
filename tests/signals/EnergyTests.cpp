// RNA duplex energy: the recurrence on hand-made tables, the table files and
// the tables generated from the Turner 1999 parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <cstring>
#include <unistd.h>

#include "signals/Energy.h"

namespace {

const double Impossible = 9e9;

struct Tables {
  double stack[256];
  double internal_loop[30];
  double bulge[30];
};

// Every stack impossible; loops of size s cost internal_base + s and bulge_base + s.
Tables Hand_Tables(double internal_base, double bulge_base)
{
  Tables t;
  std::fill(t.stack, t.stack + 256, Impossible);
  for (int s = 1; s <= 30; s++) {
    t.internal_loop[s - 1] = internal_base + s;
    t.bulge[s - 1] = bulge_base + s;
  }
  return t;
}

void Install(const Tables& t) { Set_Energy_Tables(t.stack, t.internal_loop, t.bulge); }

float Energy(const std::string& pattern, const std::string& window)
{
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  return Duplex_Energy(buffer.data(), window.c_str());
}

// Stack entry of pattern letters a1 a2 facing window letters w1 w2.
int Stack_Index(const char* a1a2w1w2)
{
  auto code = [](char c) { return (int)std::string("acgt").find(c); };
  return 64 * code(a1a2w1w2[0]) + 16 * code(a1a2w1w2[1]) + 4 * code(a1a2w1w2[2]) + code(a1a2w1w2[3]);
}

TEST(DuplexEnergy, HandTablesGiveTheEnergiesWorkedOutOnPaper)
{
  // internal(s) = 1.25 + s, bulge(s) = 4.5 + s: I1 = 2.25, I2 = 3.25, B1 = 5.5.
  Tables plain = Hand_Tables(1.25, 4.5);
  Tables helix = plain;
  helix.stack[Stack_Index("atta")] = -1.5;
  // Negative bulges make long interior bulges the best choice, so the limit
  // of three unpaired letters shows in the result.
  Tables bulgy = Hand_Tables(49, 0);
  for (int s = 1; s <= 30; s++) bulgy.bulge[s - 1] = -s;
  Tables costly = Hand_Tables(149, 149);

  struct Case {
    const char* what;
    const Tables* tables;
    const char* pattern;
    const char* window;
    float expected;
  } cases[] = {
      {"nothing pairs", &plain, "aaa", "aaaa", 4.0f},
      {"a lone pair at the very start closes nothing", &plain, "a", "t", 4.0f},
      {"one pair after one unpaired letter on each strand", &plain, "ca", "at", 2.25f},
      {"the first pair never stacks on the boundary", &helix, "at", "ta", 2.25f},
      {"a helix of two pairs stacks", &helix, "gat", "cta", 0.75f},
      {"an impossible stack breaks the helix", &plain, "gat", "cta", 2.25f},
      {"bulge of the pattern in front of the first pair", &plain, "ca", "t", 5.5f},
      {"bulge of the window in front of the first pair", &plain, "a", "at", 5.5f},
      {"the boundary bulge is not limited to 3", &plain, "c", "aaaag", 8.5f},
      {"boundary internal loop 5 x 1 pays 2 for asymmetry", &plain, "aaaaac", "ag", 4.25f},
      {"asymmetry is capped at 3", &plain, "aaaaaaaac", "ag", 5.25f},
      {"an interior bulge of 3 forms", &bulgy, "caaac", "agg", -4.0f},
      {"an interior bulge of 4 does not", &bulgy, "caaaac", "agg", -2.0f},
      {"energies above 100 count as no duplex", &costly, "ca", "t", 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Install(*c.tables);
    EXPECT_EQ(Energy(c.pattern, c.window), c.expected);
  }
}

TEST(DuplexEnergy, PatternIsLoweredInPlace)
{
  Tables helix = Hand_Tables(1.25, 4.5);
  helix.stack[Stack_Index("atta")] = -1.5;
  Install(helix);
  char pattern[] = "GaT";
  EXPECT_EQ(Duplex_Energy(pattern, "cta"), 0.75f);
  EXPECT_STREQ(pattern, "gat");
  // A new table reaches a pattern already seen.
  Install(Hand_Tables(1.25, 4.5));
  EXPECT_EQ(Duplex_Energy(pattern, "cta"), 2.25f);
}

// The recurrence written out cell by cell, with whole tables and the rule
// "first finite candidate, then only strictly smaller" taken literally.
float Reference_Energy(const std::string& raw_pattern, const std::string& window, const Tables& t)
{
  const float inf = INFINITY;
  std::string pattern = raw_pattern;
  for (char& c : pattern) c = (char)tolower((unsigned char)c);
  float stack[256], internal_loop[30], bulge[30];
  for (int i = 0; i < 256; i++) stack[i] = t.stack[i] >= Impossible ? inf : (float)t.stack[i];
  for (int i = 0; i < 30; i++) internal_loop[i] = (float)t.internal_loop[i], bulge[i] = (float)t.bulge[i];

  auto code = [](char c) { return (int)std::string("acgt").find(c); };
  auto can_pair = [](char a, char w) {
    std::string s{a, w};
    return s == "at" || s == "cg" || s == "gc" || s == "gt" || s == "ta" || s == "tg";
  };
  auto bulge_of = [&](int s) { return s <= 0 ? inf : bulge[std::min(s, 30) - 1]; };
  auto internal_of = [&](int a, int b) {
    if (a <= 0 || b <= 0) return inf;
    return internal_loop[std::min({a, b, 30}) - 1] + (float)std::min(3.0, 0.5 * std::abs(a - b));
  };
  struct Pick {
    float v = INFINITY;
    bool set = false;
    bool Offer(float c)
    {
      if (!set ? std::isfinite(c) : c < v) {
        v = c;
        set = true;
        return true;
      }
      return false;
    }
  };
  struct Cell {
    float e0, e1, e2, e3;
    int c1, c2, a3, b3;
  };
  int p = pattern.size(), m = window.size();
  std::vector<std::vector<Cell>> T(m + 1, std::vector<Cell>(p + 1));
  T[0][0] = {inf, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 1; k <= p; k++) T[0][k] = {inf, 0, inf, inf, k, 0, 0, 0};
  for (int j = 1; j <= m; j++) T[j][0] = {inf, inf, 0, inf, 0, j, 0, 0};
  float best = inf;
  for (int j = 1; j <= m; j++) {
    for (int k = 1; k <= p; k++) {
      const Cell &d = T[j - 1][k - 1], &u = T[j - 1][k], &l = T[j][k - 1];
      Cell c{};
      Pick e1;
      if (e1.Offer(l.e0)) c.c1 = 1;
      if (l.c1 < 3 && e1.Offer(l.e1)) c.c1 = l.c1 + 1;
      c.e1 = e1.v;
      Pick e2;
      if (e2.Offer(u.e0)) c.c2 = 1;
      if (u.c2 < 3 && e2.Offer(u.e2)) c.c2 = u.c2 + 1;
      c.e2 = e2.v;
      Pick e3;
      if (e3.Offer(d.e0)) c.a3 = 1, c.b3 = 1;
      if (e3.Offer(l.e2)) c.a3 = 1, c.b3 = l.c2;
      if (e3.Offer(u.e1)) c.a3 = u.c1, c.b3 = 1;
      if (l.a3 < 3 && e3.Offer(l.e3)) c.a3 = l.a3 + 1, c.b3 = l.b3;
      if (u.b3 < 3 && e3.Offer(u.e3)) c.a3 = u.a3, c.b3 = u.b3 + 1;
      if (d.a3 < 3 && d.b3 < 3 && e3.Offer(d.e3)) c.a3 = d.a3 + 1, c.b3 = d.b3 + 1;
      c.e3 = e3.v;
      Pick e0;
      if (can_pair(pattern[k - 1], window[j - 1])) {
        e0.Offer(d.e1 + bulge_of(d.c1));
        e0.Offer(d.e2 + bulge_of(d.c2));
        e0.Offer(d.e3 + internal_of(d.a3, d.b3));
        if (std::isfinite(d.e0)) {
          int index = 64 * code(pattern[k - 2]) + 16 * code(pattern[k - 1]) + 4 * code(window[j - 2]) +
                      code(window[j - 1]);
          e0.Offer(d.e0 + stack[index]);
        }
      }
      c.e0 = e0.v;
      if (c.e1 < best) best = c.e1;
      if (c.e0 < best) best = c.e0;
      T[j][k] = c;
    }
  }
  return best > 100 ? 4.0f : best;
}

TEST(DuplexEnergy, AgreesWithTheCellByCellRecurrenceOnRandomTablesAndStrings)
{
  std::mt19937 random(20261217);
  std::uniform_real_distribution<double> energy(-4, 6);
  std::uniform_int_distribution<int> percent(0, 99);
  const std::string letters = "acgtACGTnu";
  Tables t;
  std::string pattern;
  // Windows met since the pattern last changed, then scored all at once:
  // each lane must give what the window gets alone.
  std::vector<std::string> batch;
  std::vector<float> batch_expected;
  auto check_batch = [&] {
    std::vector<const char*> windows;
    for (const auto& w : batch) windows.push_back(w.c_str());
    std::vector<float> got(batch.size());
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    Duplex_Energies(buffer.data(), windows.data(), (int)windows.size(), got.data());
    for (size_t i = 0; i < batch.size(); i++)
      ASSERT_EQ(memcmp(&batch_expected[i], &got[i], sizeof got[i]), 0) << pattern << " / " << batch[i] << " in a batch";
    batch.clear();
    batch_expected.clear();
  };
  for (int round = 0; round < 40000; round++) {
    if (round % 50 == 0) check_batch();
    if (round % 500 == 0) {
      for (double& v : t.stack) v = percent(random) < 25 ? Impossible * (1 + percent(random)) : energy(random);
      for (double& v : t.internal_loop) v = energy(random);
      for (double& v : t.bulge) v = energy(random);
      Install(t);
    }
    // Long runs with one pattern, as in a scan, then a change.
    if (round % 50 == 0) {
      pattern.assign(std::uniform_int_distribution<int>(0, 12)(random), 'a');
      for (char& c : pattern) c = letters[percent(random) < 95 ? percent(random) % 8 : 8 + percent(random) % 2];
    }
    std::string window(std::uniform_int_distribution<int>(0, 14)(random), 'a');
    for (char& c : window) c = "acgtn"[percent(random) < 97 ? percent(random) % 4 : 4];
    float expected = Reference_Energy(pattern, window, t);
    float got = Energy(pattern, window);
    ASSERT_EQ(memcmp(&expected, &got, sizeof got), 0)
        << pattern << " / " << window << ": " << expected << " != " << got;
    if (round % 50 < 49) batch.push_back(window), batch_expected.push_back(expected);
  }
  check_batch();
}

// Files in a directory of their own, which ZELKAN_DIR then names.
struct EnergyFiles : ::testing::Test {
  std::string dir;
  void SetUp() override
  {
    std::string pattern = ::testing::TempDir() + "zk_energy_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name.data();
    setenv("ZELKAN_DIR", dir.c_str(), 1);
  }
  void TearDown() override
  {
    remove((dir + "/stack.dat").c_str());
    remove((dir + "/loop.dat").c_str());
    rmdir(dir.c_str());
  }
  void Write(const char* name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  // The hand tables: one stack written as given, loops 1.25 + s and 4.5 + s.
  void Write_Tables(const std::string& stack_value, int stack_count = 256, int loop_lines = 30)
  {
    std::ostringstream stack, loop;
    for (int t = 0; t < stack_count; t++)
      stack << (t == Stack_Index("atta") ? stack_value : "9000000000") << (t % 7 == 6 ? "\n" : " ");
    for (int s = 1; s <= loop_lines; s++) loop << s << " " << 1.25 + s << " " << 4.5 + s << " 0\n";
    Write("stack.dat", stack.str());
    Write("loop.dat", loop.str());
  }
};

TEST_F(EnergyFiles, ReadsNumbersWhateverTheirLineLayout)
{
  Write_Tables("-1.5");
  Load_Energy_Tables();
  EXPECT_EQ(Energy("gat", "cta"), 0.75f);
  EXPECT_EQ(Energy("ca", "at"), 2.25f);  // internal-loop column
  EXPECT_EQ(Energy("ca", "t"), 5.5f);    // bulge column
}

TEST_F(EnergyFiles, NineBillionOrMoreIsAnImpossibleStack)
{
  for (const char* value : {"9000000000", "9e9", "1e12", "inf"}) {
    SCOPED_TRACE(value);
    Write_Tables(value);
    Load_Energy_Tables();
    EXPECT_EQ(Energy("gat", "cta"), 2.25f);
  }
}

using EnergyFilesDeathTest = EnergyFiles;

TEST_F(EnergyFilesDeathTest, ShortOrMalformedFilesEndTheRun)
{
  struct Case {
    const char* what;
    std::string stack, loop;
    const char* message;
  };
  std::ostringstream good_stack, good_loop;
  for (int t = 0; t < 256; t++) good_stack << "-1 ";
  for (int s = 1; s <= 30; s++) good_loop << s << " 2.5 3.5 0\n";
  std::string stack = good_stack.str(), loop = good_loop.str();
  std::string four_columns_missing = loop.substr(0, loop.rfind(" 0\n")) + "\n";
  Case cases[] = {
      {"255 stack numbers", stack.substr(0, stack.size() - 3), loop, "Invalid energy file stack.dat"},
      {"a word among the stacks", "x " + stack, loop, "Invalid energy file stack.dat"},
      {"not a number", "nan " + stack, loop, "Invalid energy file stack.dat"},
      {"29 loop lines", stack, loop.substr(0, loop.rfind("30 ")), "Invalid energy file loop.dat"},
      {"last line without its fourth number", stack, four_columns_missing, "Invalid energy file loop.dat"},
      {"minus infinity", stack, "1 -inf 3 0\n" + loop.substr(loop.find('\n') + 1), "Invalid energy file loop.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("stack.dat", c.stack);
    Write("loop.dat", c.loop);
    EXPECT_EXIT(Load_Energy_Tables(), ::testing::ExitedWithCode(1), c.message);
  }
  remove((dir + "/loop.dat").c_str());
  EXPECT_EXIT(Load_Energy_Tables(), ::testing::ExitedWithCode(1), "ERROR:  Could not open file loop.dat");
}

// The generated tables against the Turner 1999 parameter file, read by hand.
std::vector<double> Numbers_Of(const std::string& name)
{
  std::ifstream in(std::string(ENERGY_DATA_DIR) + "/" + name);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

TEST(GeneratedEnergyTables, MatchTheTurner1999Parameters)
{
  std::vector<double> stack = Numbers_Of("stack.dat");
  ASSERT_EQ(stack.size(), 256u);
  struct Step {
    const char* a1a2w1w2;  // rRNA 3'->5', messenger 5'->3'
    double energy;
  } steps[] = {
      {"cggc", -3.40},  // 5'-GC-3' / 3'-CG-5'
      {"gccg", -2.40},  // 5'-CG-3' / 3'-GC-5'
      {"ggcc", -3.30},  // 5'-CC-3' / 3'-GG-5'
      {"taat", -1.10},  // 5'-AU-3' / 3'-UA-5'
      {"gtca", -2.10},  // 5'-CA-3' / 3'-GU-5'
      {"tgac", -2.20},  // 5'-AC-3' / 3'-UG-5'
      {"tggt", +1.30},  // 5'-GU-3' / 3'-UG-5'
      {"gttg", +0.30},  // 5'-UG-3' / 3'-GU-5'
      {"aaaa", 9e9},    // a-a is no pair
      {"atta", -1.30},  // 5'-UA-3' / 3'-AU-5'
      {"atca", 9e9},    // c-a is no pair
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.a1a2w1w2);
    EXPECT_DOUBLE_EQ(stack[Stack_Index(s.a1a2w1w2)], s.energy);
  }
  int possible = std::count_if(stack.begin(), stack.end(), [](double v) { return v < 9e9; });
  EXPECT_EQ(possible, 36);  // 6 pairs on 6 pairs

  std::vector<double> loop = Numbers_Of("loop.dat");
  ASSERT_EQ(loop.size(), 120u);
  auto line = [&](int s) { return &loop[4 * (s - 1)]; };
  EXPECT_EQ(line(1)[0], 1);
  EXPECT_DOUBLE_EQ(line(1)[1], 4.10);  // 1 x 1: the 2-letter loop
  EXPECT_DOUBLE_EQ(line(1)[2], 3.80);
  EXPECT_DOUBLE_EQ(line(2)[1], 1.70);  // 2 x 2: the 4-letter loop
  EXPECT_DOUBLE_EQ(line(2)[2], 2.80);
  EXPECT_DOUBLE_EQ(line(15)[1], 3.69);                                     // 30 letters, the last listed
  EXPECT_DOUBLE_EQ(line(30)[1], std::round((3.69 + 1.07856 * std::log(2.0)) * 100) / 100);  // 60 letters
  EXPECT_DOUBLE_EQ(line(30)[2], 6.09);
}

TEST(GeneratedEnergyTables, LoadThroughTheDataDirectory)
{
  setenv("ZELKAN_DIR", ENERGY_DATA_DIR, 1);
  Load_Energy_Tables();
  // c-g then g-c after an unpaired letter on each strand: the 1 x 1 loop
  // plus the GC/GC stack beats the 2 x 2 loop in front of the second pair.
  EXPECT_EQ(Energy("acg", "agc"), 4.1f + -3.4f);
  // The same with an A-U step: the 2 x 2 loop (1.7) wins.
  EXPECT_EQ(Energy("ata", "aat"), 1.7f);
  // The default pattern has no g, so a window of c cannot pair at all.
  EXPECT_EQ(Energy("attcctcca", "cccccccccccccc"), 4.0f);
}

}  // namespace
