// Runs the frameshift-aware translated search of a protein database on an
// assembly and reads its hits.
#pragma once
#include <string>
#include <vector>

#include "evidence/ProteinHits.h"

struct Search_Record {
  const std::string* Name;
  const std::string* Letters;
};

// Writes the records to a folder of its own under work_dir, runs
// `diamond blastx` there (database: a protein FASTA file or a .dmnd database)
// on `threads` threads, reads its hits and removes the folder. False with a
// one-line reason when diamond is not installed, fails, or writes hits that
// cannot be read. *seconds receives the search's wall time.
bool Search_Proteins(const std::vector<Search_Record>& records, const std::string& database, const std::string& work_dir,
                     int threads, std::vector<Protein_Hit>& hits, double* seconds, std::string& error);

// The argument vector of the search (without the program name's path).
std::vector<std::string> Diamond_Arguments(const std::string& query, const std::string& database,
                                           const std::string& output, int threads);
