// The command line of the protein search: DIAMOND's default mode adds no
// option, so a run without a sensitivity keeps the command line it always had,
// and every other mode adds its own option and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evidence/Diamond.h"

TEST(DiamondArguments, SensitivityAddsOnlyItsOwnOption)
{
  const std::vector<std::string> plain = Diamond_Arguments("out/q.fna", "db.faa", "out/hits.tsv", 2, "");
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0], "diamond");
  EXPECT_EQ(plain[1], "blastx");
  for (const std::string& a : plain) EXPECT_EQ(a.find("sensitive"), std::string::npos) << a;
  EXPECT_EQ(Diamond_Arguments("out/q.fna", "db.faa", "out/hits.tsv", 2, "default"), plain);

  for (const char* mode : {"mid-sensitive", "sensitive", "more-sensitive", "very-sensitive", "ultra-sensitive"}) {
    EXPECT_TRUE(Known_Sensitivity(mode)) << mode;
    std::vector<std::string> args = Diamond_Arguments("out/q.fna", "db.faa", "out/hits.tsv", 2, mode);
    ASSERT_EQ(args.size(), plain.size() + 1) << mode;
    EXPECT_EQ(args.back(), std::string("--") + mode);
    args.pop_back();
    EXPECT_EQ(args, plain) << mode;
  }
  for (const char* name : {"", "fast", "Sensitive", "--sensitive", "sensitive "}) EXPECT_FALSE(Known_Sensitivity(name)) << name;
  EXPECT_TRUE(Known_Sensitivity("default"));
}
