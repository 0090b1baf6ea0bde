// A real translated search: blastx of a small sequence against the protein of
// a gene that the coding models alone miss; its hits pull the gene into the
// prediction.
#include <gtest/gtest.h>

#include "E2EHarness.h"

namespace {

TEST(SimilaritySearch, BlastxHitsPullAWeakGeneIn)
{
  const std::string blastx = BLASTX_PROGRAM, makeblastdb = MAKEBLASTDB_PROGRAM;
  if (blastx.empty() || makeblastdb.empty()) GTEST_SKIP() << "blastx is not installed";
  Scratch s;
  s.Write("weak.fa", Fixture("weak_gene.fa"));
  s.Write("weak.faa", Fixture("weak_gene.faa"));
  RunResult db = s.Command(makeblastdb + " -in weak.faa -dbtype prot -out weakdb");
  ASSERT_EQ(db.status, 0) << db.err;
  RunResult search = s.Command(blastx + " -query weak.fa -db weakdb -outfmt 6 -out hits.tsv");
  ASSERT_EQ(search.status, 0) << search.err;
  ASSERT_FALSE(s.Read("hits.tsv").empty());

  const std::string gene = "     201    686  3\n";
  const std::string par = "-a '" + Fixture_Path("test.par") + "' ";
  RunResult alone = s.Zelkan(par + "weak.fa");
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out.find(gene), std::string::npos) << alone.out;

  RunResult with_hits = s.Zelkan(par + "-S 100 -B hits.tsv weak.fa");
  ASSERT_EQ(with_hits.status, 0) << with_hits.err;
  EXPECT_NE(with_hits.out.find(gene), std::string::npos) << with_hits.out;
  EXPECT_NE(with_hits.err.find("Loading Blast hits...done\n"), std::string::npos);

  // The commented tabular layout holds the same hits between '#' lines.
  search = s.Command(blastx + " -query weak.fa -db weakdb -outfmt 7 -out hits7.tsv");
  ASSERT_EQ(search.status, 0) << search.err;
  ASSERT_EQ(s.Read("hits7.tsv")[0], '#');
  RunResult commented = s.Zelkan(par + "-S 100 -B hits7.tsv weak.fa");
  EXPECT_EQ(commented.status, 0) << commented.err;
  EXPECT_EQ(commented.out, with_hits.out);
}

}  // namespace
