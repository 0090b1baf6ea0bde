// Whole runs whose every byte is pinned: the gene list, the detailed and the
// expectation tables, the corrected sequence, the translations and the
// progress messages, on the bundled example and on a damaged copy of it
// (ambiguous letters, lost and extra bases, a line of n). The work behind
// these outputs may be reorganised for speed or memory; what is printed may not.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "E2EHarness.h"

namespace {

// 64-bit FNV-1a: a change anywhere in an output changes its fingerprint.
uint64_t Fingerprint(const std::string& text)
{
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(uint64_t h)
{
  char buf[20];
  snprintf(buf, sizeof buf, "%016" PRIx64, h);
  return buf;
}

// The bundled example, as the build copies it into the data directory.
std::string Example()
{
  std::ifstream in(std::string(DATA_DIR) + "/example.fa", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example with damage spread over it by a fixed rule: every 701st base
// becomes an ambiguity code, every 1709th is dropped, every 2111th doubled,
// and 60 n sit in the middle.
std::string Damaged_Example()
{
  std::string fasta = Example();
  std::istringstream in(fasta.substr(fasta.find('\n') + 1));
  std::string line, seq;
  while (std::getline(in, line)) seq += line;
  const char codes[] = "nrykmswbdhv";
  std::string out;
  for (size_t i = 0; i < seq.size(); i++) {
    if (i % 1709 == 1708) continue;
    if (i == seq.size() / 2) out += std::string(60, 'n');
    char c = i % 701 == 700 ? codes[(i / 701) % 11] : seq[i];
    out += c;
    if (i % 2111 == 2110) out += c;
  }
  std::string wrapped = ">damaged example\n";
  for (size_t p = 0; p < out.size(); p += 70) wrapped += out.substr(p, 70) + "\n";
  return wrapped;
}

struct Pinned_Run {
  const char* args;
  bool damaged;
  const char* out, *err;  // fingerprints of standard output and error
  const char* cor, *tra;  // of the .cor and .tra files, when written
};

TEST(PinnedOutput, EveryByteOfTheseRunsStaysAsItIs)
{
  const Pinned_Run runs[] = {
      {"", false, "e3e1c00e616311af", "72eee5cb0656f70b", nullptr, nullptr},
      {"-p d", false, "ab8ecbe1101b7a86", "72eee5cb0656f70b", nullptr, nullptr},
      {"-e -p d", false, "197bdc2a2dcfa694", "1dbe3afe6cee305a", nullptr, nullptr},
      {"-e", false, "e3e1c00e616311af", "1dbe3afe6cee305a", nullptr, nullptr},
      {"-C -t", false, "e3e1c00e616311af", "72eee5cb0656f70b", "ee6d10072701837b", "55feed614a507b02"},
      {"", true, "31f5a274e6c9a17d", "66b03a0b1adad99c", nullptr, nullptr},
      {"-p d", true, "0f2a90659c416691", "66b03a0b1adad99c", nullptr, nullptr},
      {"-e -p d", true, "f740c5e227257e55", "e97317e40f91a6f1", nullptr, nullptr},
      {"-C -t -f 3", true, "6062eda618c25340", "01201730e31921a3", "e0a1c860a6e64367", "d2e49f3e627249d0"},
      {"-E -e -p d", true, "0049ddf56cc408c8", "f5cd62b9338c6d9f", nullptr, nullptr},
  };
  for (const Pinned_Run& run : runs) {
    Scratch s;
    s.Write("in.fa", run.damaged ? Damaged_Example() : Example());
    RunResult r = s.Zelkan(std::string(run.args) + " in.fa");
    SCOPED_TRACE(std::string("zelkan ") + run.args + (run.damaged ? " on the damaged example" : " on the example"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Hex(Fingerprint(r.out)), run.out);
    EXPECT_EQ(Hex(Fingerprint(r.err)), run.err);
    if (run.cor) {
      EXPECT_EQ(Hex(Fingerprint(s.Read("in.fa.cor"))), run.cor);
      EXPECT_EQ(Hex(Fingerprint(s.Read("in.fa.tra"))), run.tra);
    }
  }
}

}  // namespace
