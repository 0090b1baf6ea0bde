// Reading model records: byte order, records in sequence, header and entry
// errors, five-letter records and the value encoding of the writer.
#include <gtest/gtest.h>

#include <cmath>

#include "model/BStrArray.h"
#include "model/ModelMatrix.h"
#include "tests/model/ModelFixtures.h"

namespace {

using fixtures::Entry_Count;
using fixtures::Literal;
using fixtures::Random_Entries;
using fixtures::Write_Record;

// Entries of a four-letter model with words of 0 to 9 letters: (4^10 - 1) / 3 = 1048575 / 3 =
// 349525, the empty word included.
const int N4 = 349525;
// Three 4-byte header fields, then 2 bytes an entry: 12 + 699050 = 699062.
const long Record_Bytes = 12 + 2L * N4;
const char* Header_Condition = "BStrArray: BString_Array::BString_Array(FILE*): Assertion "
                               "`N == int (pow (A, M + 1) - 1) / (A - 1)' failed.";

// Writes the same entries in each byte order and expects equal fields from both reads, so the
// constructor has to detect the order by itself.
TEST(MatrixRead, BothByteOrdersGiveTheSameModel)
{
  std::vector<uint16_t> entries = Random_Entries(N4, 1);
  entries[1] = 0x0102;  // a value whose two bytes differ, so a missed swap shows
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "other byte order" : "native byte order");
    FILE* f = tmpfile();
    Write_Record(f, 9, 4, N4, entries, swapped);
    rewind(f);
    BString_Array m(f);
    EXPECT_EQ(m.Max_Str_Len, 9u);
    EXPECT_EQ(m.Order(), 8);
    EXPECT_EQ(m.Alphabet_Size, 4);
    EXPECT_EQ(m.Num_Entries, N4);
    EXPECT_EQ(m.Entries, entries);
    // The offset for length L counts all shorter words, (4^L - 1) / 3; for L = 3 that is 63 / 3 =
    // 21.
    EXPECT_EQ(m.Length_Offset, (std::vector<int32_t>{0, 1, 5, 21, 85, 341, 1365, 5461, 21845, 87381}));
    // The read must stop exactly at the end of its record, since the next constructor call on the
    // same file starts there.
    EXPECT_EQ(ftell(f), Record_Bytes);
    fclose(f);
  }
}

TEST(MatrixRead, ThreeRecordsAreReadInTurnAndTheRestIsIgnored)
{
  // The first three of six records, and a file of those three alone.
  std::vector<std::vector<uint16_t>> records;
  // A different seed for each record, so that one read out of turn or twice would not compare
  // equal.
  for (unsigned k = 0; k < 6; k++) records.push_back(Random_Entries(N4, 10 + k));
  FILE* six = tmpfile();
  FILE* three = tmpfile();
  for (int k = 0; k < 6; k++) Write_Record(six, 9, 4, N4, records[k]);
  for (int k = 0; k < 3; k++) Write_Record(three, 9, 4, N4, records[k]);
  rewind(six);
  rewind(three);
  for (int k = 0; k < 3; k++) {
    BString_Array a(six), b(three);
    EXPECT_EQ(a.Entries, records[k]) << "record " << k;
    EXPECT_EQ(b.Entries, records[k]) << "record " << k;
  }
  EXPECT_EQ(ftell(six), 3 * Record_Bytes);
  fclose(six);
  fclose(three);
}

TEST(MatrixRead, FiveLetterRecordIsTakenUnchanged)
{
  // (5^10 - 1) / 4 = 9765624 / 4 = 2441406.
  const int N5 = 2441406;
  ASSERT_EQ(Entry_Count(5, 9), N5);
  std::vector<uint16_t> entries = Random_Entries(N5, 3);
  FILE* f = tmpfile();
  Write_Record(f, 9, 5, N5, entries, true);
  rewind(f);
  BString_Array m(f);
  fclose(f);
  // On a model that already has five letters this call must change nothing, which the checks below
  // confirm.
  m.Add_N_Letter();
  EXPECT_EQ(m.Alphabet_Size, 5);
  EXPECT_EQ(m.Num_Entries, N5);
  EXPECT_EQ(m.Entries, entries);
  EXPECT_EQ(m.Length_Offset[9], 488281);
}

// One header to refuse: its raw fields in file order and the text expected on stderr, which is
// matched literally.
struct BadHeader {
  const char* what;
  std::vector<uint32_t> fields;  // possibly fewer than three
  const char* message;
  bool swapped;  // fields written in the other byte order
};

TEST(MatrixReadDeathTest, InconsistentOrAbsurdHeadersAreRefused)
{
  // Reached only when the entry count agrees with M and A; three letters with word length 9 give
  // (3^10 - 1) / 2 = 29524 and pass that earlier check.
  const char* alphabet = "Assertion `Alphabet_Size == 4 || Alphabet_Size == 5' failed.";
  const BadHeader cases[] = {
      {"empty file", {}, Header_Condition, false},
      {"header cut after M", {9}, Header_Condition, false},
      {"header cut after A", {9, 4}, Header_Condition, false},
      {"wrong entry count", {9, 4, N4 - 1}, Header_Condition, false},
      {"alphabet of one letter", {9, 1, 10}, Header_Condition, false},
      {"negative alphabet", {9, (uint32_t)-4, 0}, Header_Condition, false},
      {"huge alphabet", {9, 1000000, 0}, Header_Condition, false},
      // 10 reads as the other byte order and becomes 167772160.
      {"word length 10 in this byte order", {10, 4, 1398101}, Header_Condition, false},
      {"word length 2^32 - 1", {0xffffffffu, 4, 0}, Header_Condition, false},
      // Consistent, but tables of gigabytes, or beyond 32-bit word indices
      // once widened to five letters: refused before any allocation.
      {"two letters, word length 29", {29, 2, (1u << 30) - 1}, Header_Condition, true},
      {"four letters, word length 13", {13, 4, (uint32_t)Entry_Count(4, 13)}, Header_Condition, true},
      {"three letters", {9, 3, (uint32_t)Entry_Count(3, 9)}, alphabet, false},
      {"six letters", {4, 6, (uint32_t)Entry_Count(6, 4)}, alphabet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = tmpfile();
    // The fields are written one by one rather than with Write_Record, which always writes three,
    // so that a header can break off early.
    for (uint32_t x : c.fields) {
      if (c.swapped) x = __builtin_bswap32(x);
      fwrite(&x, 4, 1, f);
    }
    // Some entries follow a complete header, so the file does not simply end where the header
    // does.
    if (c.fields.size() == 3) {
      std::vector<uint16_t> some(1000, 1);
      fwrite(some.data(), 2, some.size(), f);
    }
    rewind(f);
    // The constructor runs in a child process, because it ends the process with status 1; the
    // parent goes on to the next case and closes its own handle.
    EXPECT_EXIT(BString_Array m(f), testing::ExitedWithCode(1), Literal(c.message));
    fclose(f);
  }
}

// These headers are consistent, so the failure comes from the entries: the header announces N of
// them and the file holds fewer, down to none.
TEST(MatrixReadDeathTest, RecordEndingEarlyIsAnIncorrectModel)
{
  // A word length above 9 can only be told in the other byte order.
  struct { const char* what; uint32_t M, A, N; size_t entries; bool swapped; } cases[] = {
      {"four letters, one entry short", 9, 4, N4, N4 - 1, false},
      {"four letters, header only", 9, 4, N4, 0, false},
      {"largest five-letter table, ten entries", 12, 5, (uint32_t)Entry_Count(5, 12), 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = tmpfile();
    Write_Record(f, c.M, c.A, c.N, std::vector<uint16_t>(c.entries, 7), c.swapped);
    rewind(f);
    // The anchors demand that this message is everything written to stderr.
    EXPECT_EXIT(BString_Array m(f), testing::ExitedWithCode(1), "^Incorrect Markov Model, exiting !\n$");
    fclose(f);
  }
}

TEST(MatrixRead, WriterRecordReadsBack)
{
  std::vector<float> probs(N4);
  // Cycles through 0.00, 0.01 .. 1.00, so both ends of the range occur many times.
  for (int k = 0; k < N4; k++) probs[k] = (k % 101) / 100.0f;
  probs[0] = 1.0f;
  FILE* f = tmpfile();
  ASSERT_TRUE(Write_Model_Record(f, probs.data()));
  EXPECT_EQ(ftell(f), Record_Bytes);
  rewind(f);
  BString_Array m(f);
  fclose(f);
  ASSERT_EQ(m.Num_Entries, N4);
  // Expected values come from Encode_Probability itself, so this loop checks the writing and
  // reading; the encoding is pinned by the next test.
  for (int k = 0; k < N4; k++)
    ASSERT_EQ(m.Entries[k], Encode_Probability(probs[k])) << "entry " << k;
}

TEST(MatrixRead, ProbabilityEncodingRoundsHalvesUpAndStaysInRange)
{
  // The scale is 65535: 0.5 gives 32767.5, rounded up to 32768, and 0.25 gives 16383.75, so 16384.
  // Values above 1 are held at 65535; negative ones and NaN become 0.
  struct { float p; uint16_t q; } cases[] = {
      {0.0f, 0},       {1.0f, 65535},          {0.5f, 32768},      {0.25f, 16384},
      {1.0f / 65535, 1}, {0.4f / 65535, 0},    {1.00001f, 65535},  {2.0f, 65535},
      {-0.1f, 0},      {NAN, 0},               {INFINITY, 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode_Probability(c.p), c.q) << "p = " << c.p;
}

}  // namespace
