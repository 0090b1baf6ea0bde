// The same input gives byte-identical outputs from run to run: gene list,
// messages, expectation table, corrected sequence, translations and pictures.
#include <gtest/gtest.h>

#include "E2EHarness.h"

namespace {

TEST(Determinism, TwoRunsGiveTheSameBytes)
{
  const char* const runs[] = {"-C -t -g -p h -e gene_ins.fa", "-e -p d gene_ins.fa", "-p d -n 3 -E gene_del.fa"};
  const char* const files[] = {"gene_ins.fa.cor", "gene_ins.fa.tra", "gene_ins.000.png"};
  for (const char* args : runs) {
    SCOPED_TRACE(args);
    std::string first[3], second[3];
    RunResult r[2];
    for (int k = 0; k < 2; k++) {
      Scratch s;
      s.Write("gene_ins.fa", Fixture("gene_ins.fa"));
      s.Write("gene_del.fa", Fixture("gene_del.fa"));
      r[k] = s.Zelkan(args);
      ASSERT_EQ(r[k].status, 0) << r[k].err;
      for (int f = 0; f < 3; f++) (k == 0 ? first : second)[f] = s.Exists(files[f]) ? s.Read(files[f]) : "";
    }
    EXPECT_EQ(r[0].out, r[1].out);
    EXPECT_EQ(r[0].err, r[1].err);
    for (int f = 0; f < 3; f++) EXPECT_EQ(first[f], second[f]) << files[f];
  }
}

}  // namespace
