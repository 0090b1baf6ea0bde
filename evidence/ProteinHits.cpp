/*
 * Turns a text file of translated-search hits into checked records. Each line is split at its tabs
 * and its numbers are range-checked, and then its CIGAR is walked from the hit's start to confirm
 * that it ends exactly at the stated end positions. The same walk yields the frameshifts, but
 * reading a file keeps only the hit, so a caller that needs the shifts walks the CIGAR again.
 * Reasons travel up through the error string, and the file reader puts the path and line number in
 * front.
 */
#include "evidence/ProteinHits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Positions and counts past this are refused: a record or protein is never that long.
const long Largest_Position = 2147483647;

bool Whole_Long(const std::string& text, long& value)
{
  if (text.empty()) return false;
  char* end;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would refuse
  // a good number.
  errno = 0;
  value = strtol(text.c_str(), &end, 10);
  return *end == 0 && errno == 0 && value <= Largest_Position && value >= -Largest_Position;
}

bool Whole_Double(const std::string& text, double& value)
{
  if (text.empty()) return false;
  char* end;
  value = strtod(text.c_str(), &end);
  // Text after the number, infinities and NaN are all refused; 1e999 overflows to infinity and
  // fails here.
  return *end == 0 && std::isfinite(value);  // an e-value that underflows to 0 is kept
}

}  // namespace

bool Parse_Hit_Line(const std::string& line, Protein_Hit& hit, std::string& error)
{
  std::vector<std::string> f;
  size_t at = 0;
  for (;;) {
    // Two tabs in a row give an empty field, so later columns keep their index.
    size_t tab = line.find('\t', at);
    f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  // With Windows line ends the carriage return would otherwise become an unknown CIGAR letter.
  if (!f.empty() && !f.back().empty() && f.back().back() == '\r') f.back().pop_back();
  if (f.size() < 13) {
    error = "holds " + std::to_string(f.size()) + " fields, not the 12 columns and the CIGAR";
    return false;
  }
  long length, mismatches, gaps;
  hit.Query = f[0];
  hit.Subject = f[1];
  // The chain stops at the first bad column, so the fields of hit after it are left unset. Length,
  // mismatches and gaps are checked but not stored.
  const char* bad = nullptr;
  if (hit.Query.empty()) bad = "query";
  else if (hit.Subject.empty()) bad = "subject";
  else if (!Whole_Double(f[2], hit.Identity) || hit.Identity < 0 || hit.Identity > 100) bad = "identity";
  else if (!Whole_Long(f[3], length) || !Whole_Long(f[4], mismatches) || !Whole_Long(f[5], gaps)) bad = "length";
  else if (!Whole_Long(f[6], hit.Query_Start) || !Whole_Long(f[7], hit.Query_End) || hit.Query_Start < 1 ||
           hit.Query_End < 1)
    bad = "query position";
  else if (!Whole_Long(f[8], hit.Subject_Start) || !Whole_Long(f[9], hit.Subject_End) || hit.Subject_Start < 1 ||
           hit.Subject_End < hit.Subject_Start)
    bad = "protein position";
  else if (!Whole_Double(f[10], hit.Evalue) || !Whole_Double(f[11], hit.Bitscore)) bad = "e-value or bit score";
  if (bad) {
    error = std::string("has no valid ") + bad;
    return false;
  }
  hit.Cigar = f[12];
  return true;
}

// Example: a forward hit from base 1 and residue 1 with 2M/1M reads bases 1-6, steps back to 6 and
// reads 6-8. The shift gets Position 4, Resume 5 and Protein_Position 3, and the hit must end at
// base 8, residue 3.
bool Cigar_Shifts(const Protein_Hit& hit, std::vector<Aligned_Shift>& shifts, std::string& error)
{
  shifts.clear();
  const bool reverse = hit.Reverse();
  const long step = reverse ? -1 : 1;
  // next: the record position (1-based) of the next base the alignment reads;
  // residue: the next residue of the protein.
  long next = hit.Query_Start, residue = hit.Subject_Start;
  const std::string& c = hit.Cigar;
  if (c.empty()) {
    error = "has an empty CIGAR";
    return false;
  }
  for (size_t k = 0; k < c.size();) {
    long count = 1;
    if (c[k] >= '0' && c[k] <= '9') {
      count = 0;
      while (k < c.size() && c[k] >= '0' && c[k] <= '9') {
        count = count * 10 + (c[k] - '0');
        // Stopping here keeps the next multiplication by ten from overflowing.
        if (count > 100000000) break;
        k++;
      }
      if (k == c.size() || count > 100000000) {
        error = "has a CIGAR that ends in a count or holds a huge one: " + c;
        return false;
      }
    }
    const char op = c[k++];
    // However many operations, the walk never leaves the hit's span by more
    // than one of them; farther than a record can be long it cannot come back.
    if (std::labs(next) > 4 * Largest_Position || residue > 2 * Largest_Position) break;
    switch (op) {
      case 'M': case '=': case 'X':
        next += 3 * count * step;
        residue += count;
        break;
      case 'I': next += 3 * count * step; break;
      case 'D': residue += count; break;
      case '/':
      case '\\':
        // More shifts in a row than the hit has bases cannot span it.
        if (count > std::labs(hit.Query_End - hit.Query_Start) + 1) {
          error = "has a CIGAR that does not span its positions: " + c;
          return false;
        }
        for (long j = 0; j < count; j++) {
          if (op == '/') {
            // One base missing: the next codon begins a base early. It is
            // placed just before that codon.
            next -= step;
            shifts.push_back(Aligned_Shift{reverse ? next - 1 : next - 2, false, residue, next - 1});
          } else {
            // The extra base is the one at next, and the following codon starts one step beyond
            // it.
            shifts.push_back(Aligned_Shift{next - 1, true, residue, next - 1 + step});
            next += step;
          }
        }
        break;
      default:
        error = std::string("has a CIGAR with the letter '") + op + "': " + c;
        return false;
    }
  }
  // Both counters stand one past the last unit read, hence the step back.
  if (next - step != hit.Query_End || residue - 1 != hit.Subject_End) {
    error = "has a CIGAR that does not span its positions: " + c;
    return false;
  }
  return true;
}

// Hits are appended to what the vector holds, and those read before a failure stay in it.
bool Read_Protein_Hits(const std::string& path, std::vector<Protein_Hit>& hits, std::string& error)
{
  std::ifstream in(path);
  if (!in) {
    error = "cannot read protein hits " + path + ": " + strerror(errno);
    return false;
  }
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    number++;
    if (line.empty() || line[0] == '#' || line == "\r") continue;
    Protein_Hit hit;
    std::vector<Aligned_Shift> shifts;
    if (!Parse_Hit_Line(line, hit, error) || !Cigar_Shifts(hit, shifts, error)) {
      error = "protein hits " + path + " line " + std::to_string(number) + " " + error;
      return false;
    }
    // Skipped lines are counted too, so this matches the line in the file.
    hit.Line = number;
    hits.push_back(std::move(hit));
  }
  // getline also stops on a read error, which must not pass for the end of the file.
  if (in.bad()) {
    error = "cannot read protein hits " + path + ": " + strerror(errno);
    return false;
  }
  return true;
}
