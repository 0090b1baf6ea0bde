// zelkan's input in the forms assemblies come in: gzip-compressed, and with
// more records than the first, which it reads alone and says so.
#include <gtest/gtest.h>

#include "E2EHarness.h"

TEST(InputForms, GzipSequenceReadsAsThePlainFile)
{
  Scratch s;
  // The path climbs out of the fixture directory to reach the bundled example.
  s.Write("seq.fa", Fixture("../../../data/example.fa"));
  // -k keeps seq.fa, which the plain run still needs.
  ASSERT_EQ(s.Command("gzip -k -n seq.fa").status, 0);
  RunResult plain = s.Zelkan("seq.fa"), packed = s.Zelkan("seq.fa.gz");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.out, plain.out);
  // Progress messages must match too, so nothing may reveal that the input was compressed.
  EXPECT_EQ(packed.err, plain.err);
}

TEST(InputForms, RecordsAfterTheFirstAreCountedOnce)
{
  Scratch s;
  const std::string first = ">one\nATGAAACCCGGGTTTTAA\n";
  s.Write("one.fa", first);
  s.Write("three.fa", first + ">two\nACGT\n>three\nACGT\n");
  // The piped input has two records, which covers the singular wording checked last.
  RunResult alone = s.Zelkan("one.fa"), three = s.Zelkan("three.fa"), piped = s.Zelkan("", first + ">two\nACGT\n");
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.out, alone.out);
  const std::string warning =
      "WARNING:  only the first record was read; 2 more records were ignored (zelkan-annotate reads every record)\n";
  // The first record has 18 bases, and the warning must follow its count directly, naming the 3 -
  // 1 = 2 records left unread.
  EXPECT_NE(three.err.find("18 nuc. read\n" + warning), std::string::npos) << three.err;
  EXPECT_EQ(alone.err.find("WARNING"), std::string::npos);
  EXPECT_NE(piped.err.find("1 more record was ignored"), std::string::npos) << piped.err;
}
