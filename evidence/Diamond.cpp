#include "evidence/Diamond.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/RunProgram.h"

std::vector<std::string> Diamond_Arguments(const std::string& query, const std::string& database,
                                           const std::string& output, int threads)
{
  const size_t slash = output.rfind('/');
  const std::string tmpdir = slash == std::string::npos ? "." : output.substr(0, slash);
  // -F 15: alignments may cross a frameshift at a cost of 15. A whole record
  // is one query, so hits are culled per stretch of the record instead of
  // per query. Asked for the five best of every stretch, DIAMOND drops
  // whole genes' alignments on a genome-long query, their own protein's
  // included, mostly in families of many paralogs; 25 keeps them (M.
  // tuberculosis with its own proteins: 96.4 % of the genes of 300 bases or
  // more aligned with 5, 98.8 % with 25, 98.8 % with 50), in the same time.
  return {"diamond", "blastx", "--query", query, "--db", database, "--out", output, "--threads", std::to_string(threads),
          "--frameshift", "15", "--range-culling", "--max-target-seqs", "25", "--evalue", "1e-10", "--tmpdir", tmpdir,
          "--outfmt", "6", "qseqid", "sseqid", "pident", "length", "mismatch", "gapopen", "qstart", "qend", "sstart",
          "send", "evalue", "bitscore", "cigar"};
}

namespace {

// The last non-empty line of a file, or "".
std::string Last_Line(const std::string& path)
{
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

bool Write_Query(const std::vector<Search_Record>& records, const std::string& path)
{
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  for (const Search_Record& r : records) {
    fprintf(f, ">%s\n", r.Name->c_str());
    const std::string& s = *r.Letters;
    for (size_t k = 0; k < s.size(); k += 80) {
      fwrite(s.data() + k, 1, std::min<size_t>(80, s.size() - k), f);
      fputc('\n', f);
    }
  }
  const bool written = !ferror(f);
  return fclose(f) == 0 && written;
}

}  // namespace

bool Search_Proteins(const std::vector<Search_Record>& records, const std::string& database, const std::string& work_dir,
                     int threads, std::vector<Protein_Hit>& hits, double* seconds, std::string& error)
{
  if (access(database.c_str(), R_OK) != 0) {
    error = "cannot read protein database " + database + ": " + strerror(errno);
    return false;
  }
  std::string folder = work_dir + "/.protein-search.XXXXXX";
  if (!mkdtemp(&folder[0])) {
    error = "cannot make a working folder in " + work_dir + ": " + strerror(errno);
    return false;
  }
  const std::string query = folder + "/query.fna", output = folder + "/hits.tsv", messages = folder + "/messages";
  auto clean = [&] {
    unlink(query.c_str());
    unlink(output.c_str());
    unlink(messages.c_str());
    rmdir(folder.c_str());
  };
  if (!Write_Query(records, query)) {
    error = "cannot write " + query + ": " + strerror(errno);
    clean();
    return false;
  }
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::string> args = Diamond_Arguments(query, database, output, threads);
  const std::string program = args.front();
  args.erase(args.begin());
  std::string failure;
  errno = 0;
  const int status = Run_Program(program, args, messages.c_str(), nullptr, {}, failure, true);
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (status < 0) {
    error = errno == ENOENT ? "diamond not found: --proteins needs DIAMOND (Debian package diamond-aligner)" : failure;
    clean();
    return false;
  }
  if (status != 0) {
    std::string last = Last_Line(messages);
    error = "diamond blastx failed with status " + std::to_string(status) + " on " + database +
            (last.empty() ? "" : ": " + last);
    clean();
    return false;
  }
  const bool ok = Read_Protein_Hits(output, hits, error);
  clean();
  return ok;
}
