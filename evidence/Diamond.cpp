#include "evidence/Diamond.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

extern char** environ;

std::vector<std::string> Diamond_Arguments(const std::string& query, const std::string& database,
                                           const std::string& output, int threads)
{
  const size_t slash = output.rfind('/');
  const std::string tmpdir = slash == std::string::npos ? "." : output.substr(0, slash);
  // -F 15: alignments may cross a frameshift at a cost of 15. A whole record
  // is one query, so hits are culled per stretch of the record instead of
  // per query: the five best of every stretch.
  return {"diamond", "blastx", "--query", query, "--db", database, "--out", output, "--threads", std::to_string(threads),
          "--frameshift", "15", "--range-culling", "--max-target-seqs", "5", "--evalue", "1e-10", "--tmpdir", tmpdir,
          "--outfmt", "6", "qseqid", "sseqid", "pident", "length", "mismatch", "gapopen", "qstart", "qend", "sstart",
          "send", "evalue", "bitscore", "cigar"};
}

namespace {

// Runs argv with standard output and error sent to a file; the exit status,
// or -1 with errno set when the program could not be started.
int Run_Program(const std::vector<std::string>& args, const std::string& messages)
{
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    errno = failed;
    return -1;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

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
  const int status = Run_Program(Diamond_Arguments(query, database, output, threads), messages);
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (status < 0) {
    error = errno == ENOENT ? "diamond not found: --proteins needs DIAMOND (Debian package diamond-aligner)"
                            : std::string("cannot run diamond: ") + strerror(errno);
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
