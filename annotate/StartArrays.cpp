/*
 * Fills the start scores of both strands by cutting a record into pieces, one thread each. A piece
 * scores its own copy of the letters plus a margin, then writes back just its own entries. Those
 * ranges are disjoint, so the threads share the output arrays without a lock, but the arrays must
 * have their full size before the first thread starts.
 */
#include "annotate/StartArrays.h"

#include <algorithm>
#include <thread>

#include "pipeline/Predict.h"

namespace {

const int Margin = 64;               // bases beyond a piece that its starts may read
const int Shortest_Piece = 20000;  // pieces are at least this long

void Score_Stretch(const Assembly_Record& record, const RunParameters& par, int from, int to, float* BF, float* BR)
{
  const int n = (int)record.Letters.size();
  // Clipped at the record's ends. With from 20000, a is 19936 and entry 20000 is read from index
  // 64 of the copy.
  const int a = std::max(0, from - Margin), b = std::min(n, to + Margin);
  Assembly_Record part;
  part.Name = record.Name;
  part.Letters = record.Letters.substr(a, b - a);
  DNASeq seq = Record_Sequence(part);
  Prediction starts;
  starts.BF.assign((size_t)seq.Length + 1, 0.0f);
  starts.BR.assign((size_t)seq.Length + 1, 0.0f);
  Predict_Request request;
  request.Energy_Tables_Ready = true;
  Score_Start_Arrays(seq, par, request, starts);
  // Entries from .. to - 1, and entry n with the last piece.
  const int last = to == n ? n : to - 1;
  for (int j = from; j <= last; j++) {
    BF[j] = starts.BF[j - a];
    BR[j] = starts.BR[j - a];
  }
}

}  // namespace

void Score_Record_Starts(const Assembly_Record& record, const RunParameters& par, int pieces,
                         std::vector<float>& BF, std::vector<float>& BR)
{
  const int n = (int)record.Letters.size();
  BF.assign((size_t)n + 1, 0.0f);
  BR.assign((size_t)n + 1, 0.0f);
  // 50000 letters with 8 pieces asked for give 2; below 20000 letters the quotient 0 is raised to
  // 1.
  pieces = std::max(1, std::min(pieces, n / Shortest_Piece));
  if (pieces == 1) {
    DNASeq seq = Record_Sequence(record);
    Prediction starts;
    starts.BF.swap(BF);
    starts.BR.swap(BR);
    Predict_Request request;
    request.Energy_Tables_Ready = true;
    Score_Start_Arrays(seq, par, request, starts);
    BF.swap(starts.BF);
    BR.swap(starts.BR);
    return;
  }
  std::vector<std::thread> pool;
  // Rounded up so the pieces reach n: 100001 letters in 4 pieces step by 25001.
  const long long step = ((long long)n + pieces - 1) / pieces;
  for (int k = 1; k < pieces; k++) {
    const int from = (int)(k * step), to = (int)std::min<long long>(n, (k + 1) * step);
    // std::thread copies its arguments; cref keeps the record from being duplicated per thread.
    if (from < to) pool.emplace_back(Score_Stretch, std::cref(record), std::cref(par), from, to, BF.data(), BR.data());
  }
  Score_Stretch(record, par, 0, (int)std::min<long long>(n, step), BF.data(), BR.data());
  for (std::thread& t : pool) t.join();
}
