// Protein evidence turned into frameshift scores: aligned shifts and chained
// hits of one protein, weak hits left out, and the scores the parse reads;
// the long-read scores by homopolymer run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "evidence/LongReads.h"
#include "evidence/ShiftEvidence.h"

namespace {

Protein_Hit Hit(const char* protein, long qstart, long qend, long sstart, long send, const std::string& cigar,
                double evalue = 1e-50, double identity = 90)
{
  static long line = 0;
  Protein_Hit h;
  h.Query = "r";
  h.Subject = protein;
  h.Identity = identity;
  h.Query_Start = qstart, h.Query_End = qend, h.Subject_Start = sstart, h.Subject_End = send;
  h.Evalue = evalue;
  h.Bitscore = 100;
  h.Cigar = cigar;
  h.Line = ++line;
  return h;
}

std::vector<const Protein_Hit*> Pointers(const std::vector<Protein_Hit>& hits)
{
  std::vector<const Protein_Hit*> p;
  for (const Protein_Hit& h : hits) p.push_back(&h);
  return p;
}

}  // namespace

// Two hits of one protein in different frames, one after the other on the
// protein and on the record, are one gene with a shift between them; the kind
// follows from how far the second hit's frame lies from the first.
TEST(Evidence, HitsOfOneProteinChainAcrossFrames)
{
  struct Case {
    const char* Name;
    std::vector<Protein_Hit> Hits;
    int Shifts;
    bool Insertion;
    int From, To;  // the shift lies between (0-based)
  } cases[] = {
      // Residues 1-100 at 101-400, 101-200 from 402 on: one extra base.
      {"forward extra base", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 402, 701, 101, 200, "100M")}, 1, true, 399, 402},
      // 101-200 from 400 on: one base missing.
      {"forward missing base", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 400, 699, 101, 200, "100M")}, 1, false, 398, 400},
      {"reverse extra base", {Hit("p", 701, 402, 1, 100, "100M"), Hit("p", 400, 101, 101, 200, "100M")}, 1, true, 399, 402},
      {"same frame", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 431, 730, 111, 210, "100M")}, 0, false, 0, 0},
      {"other protein", {Hit("p", 101, 400, 1, 100, "100M"), Hit("q", 402, 701, 101, 200, "100M")}, 0, false, 0, 0},
      {"other strand", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 701, 402, 101, 200, "100M")}, 0, false, 0, 0},
      {"far on the protein", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 402, 701, 181, 280, "100M")}, 0, false, 0, 0},
      {"weak second hit", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 402, 701, 101, 200, "100M", 1e-3)}, 0, false, 0, 0},
      {"distant second hit", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 402, 701, 101, 200, "100M", 1e-50, 49.9)},
       0, false, 0, 0},
      {"second hit at half identity", {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 402, 701, 101, 200, "100M", 1e-50, 50)},
       1, true, 399, 402},
  };
  for (const Case& c : cases) {
    Record_Evidence e;
    std::string error;
    ASSERT_TRUE(Collect_Evidence(Pointers(c.Hits), 1000, e, error)) << c.Name << ": " << error;
    ASSERT_EQ((int)e.Shifts.size(), c.Shifts) << c.Name;
    if (!c.Shifts) continue;
    EXPECT_EQ(e.Shifts[0].Insertion, c.Insertion) << c.Name;
    EXPECT_LE(e.Shifts[0].From, c.From) << c.Name;
    EXPECT_GE(e.Shifts[0].To, c.To) << c.Name;
    EXPECT_EQ(e.Shifts[0].Protein, "p");
    EXPECT_EQ(e.Shifts[0].Protein_Position, 101) << c.Name;
  }
}

// Several proteins showing one shift give one piece of evidence, named after
// the best alignment; a hit past the record's end is refused by its line.
TEST(Evidence, OneShiftPerPlaceAndHitsInsideTheRecord)
{
  std::vector<Protein_Hit> hits = {Hit("weak", 101, 401, 1, 100, "50M1\\50M"), Hit("strong", 98, 398, 2, 101, "51M1\\49M")};
  hits[1].Bitscore = 300;
  Record_Evidence e;
  std::string error;
  ASSERT_TRUE(Collect_Evidence(Pointers(hits), 1000, e, error)) << error;
  ASSERT_EQ(e.Shifts.size(), 1u);
  EXPECT_EQ(e.Shifts[0].Protein, "strong");
  EXPECT_EQ(e.Stretches.size(), 2u);

  EXPECT_FALSE(Collect_Evidence(Pointers(hits), 400, e, error));
  EXPECT_NE(error.find("reaches past the end of record r (400 nt)"), std::string::npos) << error;
}

// A shift is no evidence where an alignment of its strand that scores higher
// reads through its place, well on either side, with no shift of its own
// near it.
TEST(Evidence, BetterAlignmentWithoutTheShiftOverrulesIt)
{
  auto scored = [](Protein_Hit h, double bitscore) {
    h.Bitscore = bitscore;
    return h;
  };
  const Protein_Hit shifted = Hit("p", 101, 696, 1, 199, "100M1/99M");  // shift at 398
  struct Case {
    const char* Name;
    std::vector<Protein_Hit> Hits;
    int Shifts;
  } cases[] = {
      {"better homolog reads through", {shifted, scored(Hit("q", 101, 700, 1, 200, "200M"), 200)}, 0},
      {"weaker homolog reads through", {shifted, scored(Hit("q", 101, 700, 1, 200, "200M"), 50)}, 1},
      {"better homolog on the other strand", {shifted, scored(Hit("q", 700, 101, 1, 200, "200M"), 200)}, 1},
      {"better homolog ends 32 bases after the place", {shifted, scored(Hit("q", 101, 430, 1, 110, "110M"), 200)}, 1},
      {"better homolog begins 37 bases before the place", {shifted, scored(Hit("q", 362, 700, 1, 113, "113M"), 200)}, 1},
      {"better homolog shows the shift too", {shifted, scored(Hit("q", 98, 693, 2, 200, "101M1/98M"), 200)}, 1},
      // The better homolog's own shift 30 bases on: both places stay open.
      {"better homolog shifts nearby", {shifted, scored(Hit("q", 101, 696, 1, 199, "110M1/89M"), 200)}, 2},
      {"chained hits, better homolog reads through",
       {Hit("p", 101, 400, 1, 100, "100M"), Hit("p", 402, 701, 101, 200, "100M"),
        scored(Hit("q", 101, 700, 1, 200, "200M"), 300)},
       0},
  };
  for (const Case& c : cases) {
    Record_Evidence e;
    std::string error;
    ASSERT_TRUE(Collect_Evidence(Pointers(c.Hits), 1000, e, error)) << c.Name << ": " << error;
    EXPECT_EQ((int)e.Shifts.size(), c.Shifts) << c.Name;
    // The overruled alignment still bars other shifts and gene ends.
    EXPECT_EQ(e.Stretches.size(), c.Hits.size()) << c.Name;
  }
}

// Where no protein aligns the scores are the run's; inside an alignment and
// a little beyond only the aligned shift is possible, near its base, and no
// gene of the strand ends inside it.
TEST(Evidence, ScoresOfAnAlignedStretch)
{
  std::vector<Protein_Hit> hits = {Hit("p", 101, 696, 1, 199, "100M1/99M")};
  Record_Evidence e;
  std::string error;
  ASSERT_TRUE(Collect_Evidence(Pointers(hits), 1000, e, error)) << error;
  ASSERT_EQ(e.Shifts.size(), 1u);
  const int at = e.Shifts[0].Position;
  EXPECT_EQ(at, 398);
  // The frame of each side of the missing base: codons from 101 (0-based
  // 100), then from the base after the gap.
  ASSERT_EQ(e.Frames.size(), 2u);
  EXPECT_EQ(e.Frames[0].Left, 100);
  EXPECT_EQ(e.Frames[0].Frame_Index, 1);
  EXPECT_EQ(e.Frames[1].Left, 399);
  EXPECT_EQ(e.Frames[1].Right, 695);
  EXPECT_EQ(e.Frames[1].Frame_Index, 0);

  std::vector<float> ins(1001, -20), del(1001, -20);
  std::vector<uint8_t> block;
  Apply_Evidence(e, 1000, ins, del, block);
  ASSERT_EQ(block.size(), 1001u);
  struct Case {
    int At;
    bool Free;  // the run's shift scores
    int Block;
  } cases[] = {{0, true, 0},    {65, true, 0},   {75, false, 0},  {100, false, 0}, {150, false, 0},
               {190, false, 1}, {605, false, 1}, {606, false, 0}, {660, false, 0}, {700, false, 0}, {720, false, 0},
               {730, true, 0},  {1000, true, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ins[c.At], c.Free ? -20 : -INFINITY) << c.At;
    EXPECT_EQ(del[c.At], c.Free ? -20 : -INFINITY) << c.At;
    EXPECT_EQ(block[c.At], c.Block) << c.At;
  }
  EXPECT_GT(del[at], -20);
  EXPECT_GT(del[at + 3], -20);
  EXPECT_EQ(ins[at], -INFINITY);
  EXPECT_EQ(del[at + 30], -INFINITY);
}

// Two genes of opposite strands whose alignments end a few bases apart at
// their 3' ends: the last 45 bases of each alignment stay open to the run's
// shift scores, so that the parse can make room for the overlap; an
// alignment with no such partner keeps its tail barred.
TEST(Evidence, TailToTailAlignmentsKeepTheirLastBasesFree)
{
  Record_Evidence e;
  e.Stretches = {{100, 495, false}, {490, 900, true}, {2000, 2500, false}};
  std::vector<float> ins(3001, -20), del(3001, -20);
  std::vector<uint8_t> block;
  Apply_Evidence(e, 3000, ins, del, block);
  struct Case {
    int At;
    bool Free;
  } cases[] = {{440, false}, {451, true}, {495, true}, {534, true}, {535, false}, {700, false},
               {2460, false}, {2500, false}, {2530, false}, {2531, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(ins[c.At], c.Free ? -20 : -INFINITY) << c.At;
    EXPECT_EQ(del[c.At], c.Free ? -20 : -INFINITY) << c.At;
  }
  // Gene ends are barred as before: a forward stop inside the first
  // alignment away from its ends, a reverse one inside the second.
  EXPECT_EQ(block[300], 1);  // End_Block_Forward
  EXPECT_EQ(block[700], 2);  // End_Block_Reverse
  EXPECT_EQ(block[470], 0);
}

TEST(LongReads, MissingBasesInLongRunsCostLeast)
{
  // A missing base is likelier than an extra one, and both likelier in longer runs.
  for (int run = 1; run < 8; run++) {
    EXPECT_GT(Long_Read_Deletion_Bonus(run), Long_Read_Insertion_Bonus(run)) << run;
    if (run > 1) {
      EXPECT_GE(Long_Read_Deletion_Bonus(run), Long_Read_Deletion_Bonus(run - 1)) << run;
    }
  }
  EXPECT_GT(Long_Read_Deletion_Bonus(4), 0);
  EXPECT_LT(Long_Read_Deletion_Bonus(1), 0);
  EXPECT_LT(Long_Read_Insertion_Bonus(2), 0);

  //                        0123456789012
  const std::string letters = "ACaaaaGTTTNNN";
  std::vector<float> ins, del;
  Long_Read_Shift_Scores(letters, -20, ins, del);
  ASSERT_EQ(ins.size(), letters.size() + 1);
  const float f = -20;
  EXPECT_FLOAT_EQ(ins[3], f + Long_Read_Insertion_Bonus(4));  // lower case counts
  EXPECT_FLOAT_EQ(ins[0], f + Long_Read_Insertion_Bonus(1));
  EXPECT_FLOAT_EQ(del[1], f + Long_Read_Deletion_Bonus(4));  // the run begins after the gap
  EXPECT_FLOAT_EQ(del[5], f + Long_Read_Deletion_Bonus(4));  // and ends before it
  EXPECT_FLOAT_EQ(del[7], f + Long_Read_Deletion_Bonus(3));
  EXPECT_FLOAT_EQ(ins[11], f + Long_Read_Insertion_Bonus(1));  // N is no run
  EXPECT_FLOAT_EQ(del[13], f);
}

TEST(LongReads, CallsAndPlacesAreCountedByTheRunOfTheTrueSequence)
{
  //                        0123456789012
  const std::string letters = "ACaaaaGTTTNNN";
  Error_Census census;
  Count_Error_Call(letters, 1, false, census);  // a missing a before aaaa: a run of 5
  Count_Error_Call(letters, 5, false, census);  // between aaaa and G: a run of 5 too
  Count_Error_Call(letters, 3, true, census);   // an extra a in aaaa: a run of 3
  Count_Error_Call(letters, 0, true, census);   // an extra A alone: no run
  Count_Error_Call(letters, 9, false, census);  // after TTT: a run of 4
  EXPECT_EQ(census.Deletions[3], 2);
  EXPECT_EQ(census.Deletions[2], 1);
  EXPECT_EQ(census.Insertions[1], 1);
  EXPECT_EQ(census.Insertions[0], 1);

  Count_Error_Places(letters, census);
  EXPECT_EQ(census.Bases, 13);
  double insertion_places = 0, deletion_places = 0;
  for (int c = 0; c < Run_Classes; c++) insertion_places += census.Insertion_Places[c], deletion_places += census.Deletion_Places[c];
  EXPECT_EQ(insertion_places, 13);  // every letter
  EXPECT_EQ(deletion_places, 12);   // every gap between two letters
  EXPECT_EQ(census.Insertion_Places[1], 4);  // the four letters of aaaa
  EXPECT_EQ(census.Insertion_Places[0], 9);  // TTT is a run of 2 less one base
  EXPECT_EQ(census.Deletion_Places[3], 5);   // the gaps beside and inside aaaa
}

TEST(LongReads, ErrorModelIsReestimatedFromTheCallsWithinBounds)
{
  const Long_Read_Errors prior;
  // Places evenly spread over the run classes; 100 calls per Mb, nine in
  // ten missing bases, a tenth of them outside runs and the rest spread
  // evenly over the runs.
  Error_Census census;
  for (int c = 0; c < Run_Classes; c++) census.Insertion_Places[c] = census.Deletion_Places[c] = 250000;
  census.Bases = 1e6;
  const double deletions[Run_Classes] = {9, 27, 27, 27}, insertions[Run_Classes] = {1, 3, 3, 3};
  for (int c = 0; c < Run_Classes; c++) census.Deletions[c] = deletions[c], census.Insertions[c] = insertions[c];

  Error_Estimate_Bounds data_only;
  data_only.Prior_Calls = 0;
  data_only.Max_Rate_Shift = 5;
  Long_Read_Errors e = Estimate_Long_Read_Errors(census, prior, data_only);
  EXPECT_DOUBLE_EQ(e.Deletion_Share, 0.9);
  EXPECT_NEAR(e.Enrichment[1] / e.Enrichment[0], 3, 1e-9);
  EXPECT_NEAR(e.Enrichment[3], e.Enrichment[1], 1e-9);
  // The enrichments keep the prior's mean over the places: the overall level
  // is the rate's, 100 calls per Mb against the reference.
  double mean = 0, prior_mean = 0;
  for (int c = 0; c < Run_Classes; c++) mean += e.Enrichment[c] / 4, prior_mean += prior.Enrichment[c] / 4;
  EXPECT_NEAR(mean, prior_mean, 1e-9);
  EXPECT_NEAR(e.Rate_Shift, std::log(100 / data_only.Reference_Rate), 1e-9);

  // The default bounds: the prior's 40 calls weigh in, and many calls never
  // lower the cost of a shift.
  Long_Read_Errors d = Estimate_Long_Read_Errors(census, prior);
  EXPECT_GT(d.Enrichment[0], e.Enrichment[0] * 0.5);
  EXPECT_LT(d.Enrichment[0], e.Enrichment[0]);
  EXPECT_LT(d.Enrichment[3] / d.Enrichment[0], prior.Enrichment[3] / prior.Enrichment[0]);
  EXPECT_EQ(d.Rate_Shift, 0);

  // No calls (a clean genome): the prior's shares, the cost raised as far as the bounds allow.
  Error_Census none;
  for (int c = 0; c < Run_Classes; c++) none.Insertion_Places[c] = none.Deletion_Places[c] = 250000;
  none.Bases = 1e6;
  Long_Read_Errors n = Estimate_Long_Read_Errors(none, prior);
  EXPECT_NEAR(n.Deletion_Share, prior.Deletion_Share, 1e-12);
  for (int c = 0; c < Run_Classes; c++) EXPECT_NEAR(n.Enrichment[c], prior.Enrichment[c], 1e-9) << c;
  EXPECT_EQ(n.Rate_Shift, Error_Estimate_Bounds().Min_Rate_Shift);
  EXPECT_LT(Long_Read_Deletion_Bonus(4, n), Long_Read_Deletion_Bonus(4, prior));

  // Calls of one kind only in runs of one class stay within the bounds.
  Error_Census skewed = none;
  skewed.Insertions[0] = 5000;
  Error_Estimate_Bounds tight = data_only;
  tight.Max_Enrichment = 10;
  tight.Max_Rate_Shift = 2;
  Long_Read_Errors s = Estimate_Long_Read_Errors(skewed, prior, tight);
  EXPECT_EQ(s.Deletion_Share, tight.Min_Deletion_Share);
  EXPECT_EQ(s.Enrichment[0], tight.Max_Enrichment);
  EXPECT_EQ(s.Enrichment[1], tight.Min_Enrichment);
  EXPECT_EQ(s.Rate_Shift, tight.Max_Rate_Shift);
}
