// Hit lines and their CIGARs read as the record's frameshifts: both kinds of
// shift on both strands at the bases the frameshift table names, and every
// malformed line refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evidence/ProteinHits.h"

namespace {

Protein_Hit Hit(long qstart, long qend, long sstart, long send, const std::string& cigar)
{
  Protein_Hit h;
  h.Query = "r";
  h.Subject = "p";
  h.Query_Start = qstart, h.Query_End = qend, h.Subject_Start = sstart, h.Subject_End = send;
  h.Cigar = cigar;
  return h;
}

}  // namespace

// thrA with the base at 1201 deleted and an A inserted at 1800, and the same
// on the reverse strand of a 6000-base record, as diamond aligns them: the
// shifts come out two bases from the missing base and on the extra base.
TEST(Cigar, ShiftsLandOnTheirBases)
{
  struct Case {
    const char* Name;
    Protein_Hit Hit;
    std::vector<Aligned_Shift> Shifts;  // 0-based position, insertion, next residue, next codon
  } cases[] = {
      {"forward thrA", Hit(337, 2796, 1, 820, "289M1/199M1\\332M"), {{1201, false, 290, 1202}, {1799, true, 489, 1800}}},
      {"reverse thrA", Hit(5664, 3205, 1, 820, "289M1/199M1\\332M"), {{4797, false, 290, 4797}, {4200, true, 489, 4199}}},
      {"no shift", Hit(2801, 3730, 1, 310, "310M"), {}},
      // Gaps move one side only; = and X are matches; a count before a shift repeats it.
      {"gaps", Hit(10, 47, 5, 18, "2M1I3D4=1X2\\4M"), {{33, true, 15, 34}, {34, true, 15, 35}}},
      {"reverse gaps", Hit(47, 10, 5, 18, "2M1I3D4=1X2\\4M"), {{22, true, 15, 21}, {21, true, 15, 20}}},
      {"two missing", Hit(1, 25, 1, 9, "4M2/5M"), {{10, false, 5, 11}, {9, false, 5, 10}}},
  };
  for (const Case& c : cases) {
    std::vector<Aligned_Shift> got;
    std::string error;
    ASSERT_TRUE(Cigar_Shifts(c.Hit, got, error)) << c.Name << ": " << error;
    ASSERT_EQ(got.size(), c.Shifts.size()) << c.Name;
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_EQ(got[k].Position, c.Shifts[k].Position) << c.Name << " shift " << k;
      EXPECT_EQ(got[k].Insertion, c.Shifts[k].Insertion) << c.Name << " shift " << k;
      EXPECT_EQ(got[k].Protein_Position, c.Shifts[k].Protein_Position) << c.Name << " shift " << k;
      EXPECT_EQ(got[k].Resume, c.Shifts[k].Resume) << c.Name << " shift " << k;
    }
  }
}

TEST(Cigar, MalformedStringsAreRefusedWithTheirReason)
{
  struct Case {
    const char* Cigar;
    const char* Reason;
  } cases[] = {
      {"", "has an empty CIGAR"},
      {"*", "has a CIGAR with the letter '*'"},
      {"289M1/199Q332M", "has a CIGAR with the letter 'Q'"},
      {"289M1/199M1\\332", "has a CIGAR that ends in a count"},
      {"289M1/199M1\\331M", "has a CIGAR that does not span its positions"},
      {"289M199M1\\332M", "has a CIGAR that does not span its positions"},
      {"999999999999M", "holds a huge one"},
      {"99999999/820M", "has a CIGAR that does not span its positions"},
  };
  for (const Case& c : cases) {
    std::vector<Aligned_Shift> got;
    std::string error;
    EXPECT_FALSE(Cigar_Shifts(Hit(337, 2796, 1, 820, c.Cigar), got, error)) << c.Cigar;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Cigar << ": " << error;
  }
}

TEST(HitLine, FieldsAreCheckedOneByOne)
{
  Protein_Hit h;
  std::string error;
  ASSERT_TRUE(Parse_Hit_Line("c1\tP1\t99.9\t820\t1\t0\t5664\t3205\t1\t820\t0.0\t1586\t289M1/199M1\\332M\r", h, error))
      << error;
  EXPECT_TRUE(h.Reverse());
  EXPECT_EQ(h.Cigar, "289M1/199M1\\332M");
  EXPECT_DOUBLE_EQ(h.Identity, 99.9);
  ASSERT_TRUE(Parse_Hit_Line("c1\tP1\t50\t30\t1\t0\t1\t90\t1\t30\t1e-400\t50\t30M\textra", h, error)) << error;
  EXPECT_EQ(h.Evalue, 0);  // an e-value below the smallest double is 0

  struct Case {
    const char* Line;
    const char* Reason;
  } cases[] = {
      {"c1\tP1\t99.9\t820\t1\t0\t337\t2796\t1\t820\t0.0\t1586", "holds 12 fields"},
      {"c1\tP1\tabc\t820\t1\t0\t337\t2796\t1\t820\t0.0\t1586\t820M", "no valid identity"},
      {"c1\tP1\t99\t820\t1\t0\t0\t2796\t1\t820\t0.0\t1586\t820M", "no valid query position"},
      {"c1\tP1\t99\t820\t1\t0\t337\t2796\t820\t1\t0.0\t1586\t820M", "no valid protein position"},
      {"c1\tP1\t99\t820\t1\t0\t337\t2796\t1\t820\tnan\t1586\t820M", "no valid e-value"},
      {"\tP1\t99\t820\t1\t0\t337\t2796\t1\t820\t0\t1586\t820M", "no valid query"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Parse_Hit_Line(c.Line, h, error)) << c.Line;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Line << ": " << error;
  }
}
