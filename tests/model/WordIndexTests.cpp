// Word indices on both strands for four- and five-letter models, the word
// length check, and the widening of a four-letter model to five letters.
#include <gtest/gtest.h>

#include <map>

#include "model/BStrArray.h"
#include "tests/model/ModelFixtures.h"

namespace {

using fixtures::Entry_Count;
using fixtures::Literal;
using fixtures::Make_Model;
using fixtures::Random_Entries;

struct WordCase {
  const char* letters;
  int A;
  unsigned pos, L;
  int given, opposite;  // String_To_Sub, AntiString_To_Sub
};

TEST(WordIndex, WordsOnBothStrands)
{
  const WordCase cases[] = {
      {"acg", 4, 0, 0, 0, 0},
      {"acg", 4, 0, 1, 1, 1 + 3},              // a; complement t
      {"acg", 4, 0, 3, 21 + 6, 21 + 27},       // acg = 0,1,2; complements read back: c,g,t = 1,2,3
      {"tacg", 4, 1, 2, 5 + 1, 5 + 4 * 2 + 3}, // ac; words start at pos
      {"n", 4, 0, 1, 1 + 1, 1 + 2},            // four letters: n counts as its resolved base c
      {"r", 4, 0, 1, 1 + 2, 1 + 1},            // r resolves to g
      {"aac", 5, 0, 3, 31 + 1, 31 + 68},       // the five-letter example: 99 on the other strand
      {"n", 5, 0, 1, 5, 5},                    // N is not complemented
      {"any", 5, 0, 3, 31 + 4 * 5 + 4, 31 + 4 * 25 + 4 * 5 + 3},  // y is ambiguous too
      {"ttttttttt", 5, 0, 9, 488281 + 3 * 488281, 488281},         // the last and the first 9-letter word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " A=" + std::to_string(c.A) + " L=" + std::to_string(c.L));
    DNASeq s = DNASeq::From_Letters(c.letters);
    BString_Array m = Make_Model(9, c.A, {});
    EXPECT_EQ(m.String_To_Sub(&s, c.pos, c.L), c.given);
    EXPECT_EQ(m.AntiString_To_Sub(&s, c.pos, c.L), c.opposite);
  }
}

TEST(WordIndexDeathTest, WordLongerThanTheModelStopsTheRun)
{
  DNASeq s = DNASeq::From_Letters("acgtacgtac");
  BString_Array m = Make_Model(9, 5, {});
  EXPECT_EXIT(m.String_To_Sub(&s, 0, 10), testing::ExitedWithCode(1),
              Literal("BStrArray: int BString_Array::String_To_Sub(DNASeq*, unsigned int, unsigned int): "
                      "Assertion `L <= Max_Str_Len' failed."));
  EXPECT_EXIT(m.AntiString_To_Sub(&s, 0, 10), testing::ExitedWithCode(1),
              Literal("BStrArray: int BString_Array::AntiString_To_Sub(DNASeq*, unsigned int, unsigned int): "
                      "Assertion `L <= Max_Str_Len' failed."));
}

// The five-letter entry of a word (digits, first letter first), worked out from
// the word itself: N as last letter is certain, a context without N reads the
// four-letter table, and a context with N averages over the bases at its
// lowest-order N.
int Widened_Entry(const std::vector<int>& word, const std::vector<uint16_t>& E4, std::map<std::vector<int>, int>& memo)
{
  if (word.empty()) return 65535;
  if (word.back() == 4) return 65535;
  auto found = memo.find(word);
  if (found != memo.end()) return found->second;
  int value;
  int n_place = -1;
  for (int k = (int)word.size() - 2; k >= 0 && n_place < 0; k--)
    if (word[k] == 4) n_place = k;
  if (n_place < 0) {
    int L = (int)word.size(), index = (int)(pow(4, L) - 1) / 3;
    int v = 0;
    for (int d : word) v = v * 4 + d;
    value = E4[index + v];
  } else {
    int sum = 0;
    for (int base = 0; base < 4; base++) {
      std::vector<int> w = word;
      w[n_place] = base;
      sum += Widened_Entry(w, E4, memo);
    }
    value = (sum + 2) / 4;
  }
  return memo[word] = value;
}

TEST(AddNLetter, EveryWordOfAShortModelMatchesItsDefinition)
{
  const int M = 4;
  std::vector<uint16_t> E4 = Random_Entries(Entry_Count(4, M), 5);
  BString_Array m = Make_Model(M, 4, E4);
  m.Add_N_Letter();
  ASSERT_EQ(m.Alphabet_Size, 5);
  ASSERT_EQ(m.Num_Entries, Entry_Count(5, M));
  ASSERT_EQ(m.Entries.size(), (size_t)Entry_Count(5, M));
  EXPECT_EQ(m.Length_Offset, (std::vector<int32_t>{0, 1, 6, 31, 156}));
  std::map<std::vector<int>, int> memo;
  int index = 0;
  for (int L = 0; L <= M; L++) {
    int words = (int)pow(5, L);
    for (int v = 0; v < words; v++, index++) {
      std::vector<int> word(L);
      for (int k = L - 1, x = v; k >= 0; k--, x /= 5) word[k] = x % 5;
      ASSERT_EQ(m.Entries[index], Widened_Entry(word, E4, memo)) << "entry " << index;
    }
  }
}

TEST(AddNLetter, ContextNIsTheRoundedMeanOfItsBases)
{
  // Two-letter words x k sit at 5 + 4x + k in four letters; N k at 6 + 20 + k in five.
  std::vector<uint16_t> E4(Entry_Count(4, 2), 100);
  const uint16_t column[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 1}, {0, 0, 1, 1}, {65535, 65535, 65535, 65534}};
  for (int k = 0; k < 4; k++)
    for (int x = 0; x < 4; x++) E4[5 + 4 * x + k] = column[k][x];
  BString_Array m = Make_Model(2, 4, E4);
  m.Add_N_Letter();
  const int means[4] = {3, 0, 1, 65535};  // 10/4, 1/4, 2/4 (half up), 262139/4
  for (int k = 0; k < 4; k++) EXPECT_EQ(m.Entries[26 + k], means[k]) << "last letter " << k;
  EXPECT_EQ(m.Entries[30], 65535);
}

TEST(AddNLetter, FullSizeModel)
{
  std::vector<uint16_t> E4 = Random_Entries(Entry_Count(4, 9), 6);
  BString_Array m = Make_Model(9, 4, E4);
  m.Add_N_Letter();
  EXPECT_EQ(m.Num_Entries, 2441406);
  ASSERT_EQ(m.Entries.size(), 2441406u);
  EXPECT_EQ(m.Entries[0], 65535);
  for (int g = 1; g < m.Num_Entries; g += 5) ASSERT_EQ(m.Entries[g + 4], 65535) << "group at " << g;
  EXPECT_EQ(m.Length_Offset[9], 488281);
  // The last context without N, tttttttt, takes the last four old entries.
  const int last_context = 3 * (int)(pow(5, 8) - 1) / 4;
  for (int k = 0; k < 4; k++) EXPECT_EQ(m.Entries[488281 + 5 * last_context + k], E4[E4.size() - 4 + k]);
}

}  // namespace
