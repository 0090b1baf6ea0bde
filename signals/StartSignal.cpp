#include "signals/StartSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "signals/Energy.h"
#include "signals/StartScores.h"

namespace {

const int Window_Length = Start_Window_Length;
const int Window_Reach = Start_Window_Reach;
const double RT = RT_37;
const float No_Window_Energy = 4.0f;   // kcal/mol, as for a window that pairs with nothing
const double Lowest_Weight = 1e-4;     // a start codon never seen still starts a gene now and then
const double Highest_Weight = 0.99;    // a start codon is never certain to start a gene
const double Weight_Prior = 1;         // pseudo-choices that keep a rare codon's weight near its last value

// The 3' ends of 16S rRNAs written 3' to 5': enteric bacteria end in ...CCUCCUUA,
// firmicutes, actinobacteria and cyanobacteria in ...CCUCCUUUCU, archaea in
// ...CCUCCU; every pattern holds the CCUCC core that pairs with GGAGG.
const char* const Tails[] = {"attcctccactagg", "tctttcctccactagg", "tcctccactagg"};
const char* const Core = "cctcc";

// Weight of a start codon whose first code may stand for several bases: the
// mean over the start codons it may be.
double Codon_Weight_Of(int c1, const Start_Signal& signal)
{
  const CodeTables& t = Codes_Table;
  double sum = 0;
  int count = 0;
  if (c1 & t.Bit_A) sum += signal.Codon_Weight[0], count++;
  if (c1 & t.Bit_G) sum += signal.Codon_Weight[1], count++;
  if (c1 & t.Bit_T) sum += signal.Codon_Weight[2], count++;
  return count ? sum / count : 0;
}

// The best codon weights (ATG 1) for one RBS exponent; returns the
// log-likelihood of the chosen starts, each against every candidate of its
// gene: log w(chosen) a(chosen) - log sum w(i) a(i), a = 1 / (1 + K e^x).
// The weights are found by the minorise-maximise steps of choice models,
// which raise the likelihood at every step.
// ex holds e^x of every candidate's energy, worked out once per pattern.
double Fit_Weights(const std::vector<Start_Candidate>& candidates, const std::vector<double>& ex, double exponent,
                   double weight[3])
{
  const double k = std::exp(exponent);
  // Per gene: the sums of a by codon, and the chosen candidate's codon and log a.
  struct Group_Sums {
    double A[3] = {0, 0, 0};
    int Codon = -1;
    double Log_A = 0;
  };
  std::vector<Group_Sums> groups;
  int last = -1;
  for (size_t i = 0; i < candidates.size(); i++) {
    const Start_Candidate& c = candidates[i];
    if (c.Group != last) groups.emplace_back(), last = c.Group;
    const double a = 1 / (1 + k * ex[i]);
    Group_Sums& g = groups.back();
    g.A[c.Codon] += a;
    if (c.Chosen) g.Codon = c.Codon, g.Log_A = std::log(a);
  }
  double chosen[3] = {0, 0, 0};
  for (const Group_Sums& g : groups)
    if (g.Codon >= 0) chosen[g.Codon]++;
  double w[3] = {1, 0.125, 0.125};
  // At most 60 steps; done once no weight moves by a billionth of itself.
  for (int it = 0; it < 60; it++) {
    double denominator[3] = {0, 0, 0};
    for (const Group_Sums& g : groups) {
      if (g.Codon < 0) continue;
      const double total = w[0] * g.A[0] + w[1] * g.A[1] + w[2] * g.A[2];
      for (int c = 0; c < 3; c++) denominator[c] += g.A[c] / total;
    }
    const double before[3] = {w[0], w[1], w[2]};
    for (int c = 0; c < 3; c++)
      w[c] = denominator[c] > 0 ? std::max(Lowest_Weight, (chosen[c] + Weight_Prior) / (denominator[c] + Weight_Prior / w[c])) : w[c];
    for (int c = 2; c >= 0; c--) w[c] /= w[0];
    bool settled = true;
    for (int c = 0; c < 3; c++) settled &= std::fabs(w[c] - before[c]) <= 1e-9 * before[c];
    if (settled) break;
  }
  double ll = 0;
  for (const Group_Sums& g : groups) {
    if (g.Codon < 0) continue;
    ll += std::log(w[g.Codon]) + g.Log_A - std::log(w[0] * g.A[0] + w[1] * g.A[1] + w[2] * g.A[2]);
  }
  for (int c = 0; c < 3; c++) weight[c] = w[c];
  return ll;
}

}  // namespace

std::vector<std::string> Candidate_Patterns()
{
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const char* tail : Tails) {
    const std::string t = tail;
    const size_t core = t.find(Core);
    for (size_t from = 0; from <= core; from++)
      for (size_t len = 6; len <= 11 && from + len <= t.size(); len++) {
        if (from + len < core + strlen(Core)) continue;
        std::string p = t.substr(from, len);
        if (seen.insert(p).second) out.push_back(p);
      }
  }
  return out;
}

namespace {

// Energies (in RT) of the candidates' windows against one pattern.
void Candidate_Energies(const std::vector<Start_Candidate>& candidates, const std::string& pattern,
                        std::vector<double>& x)
{
  std::vector<const char*> windows;
  std::vector<size_t> index;
  for (size_t i = 0; i < candidates.size(); i++)
    if (candidates[i].Window.size() == (size_t)Window_Length) {
      windows.push_back(candidates[i].Window.c_str());
      index.push_back(i);
    }
  std::vector<float> energy(windows.size());
  char p[16];
  snprintf(p, sizeof p, "%s", pattern.c_str());
  for (size_t k = 0; k < windows.size(); k += 16) {
    const int count = (int)std::min<size_t>(16, windows.size() - k);
    Duplex_Energies(p, &windows[k], count, &energy[k]);
  }
  x.assign(candidates.size(), No_Window_Energy / RT);
  for (size_t k = 0; k < windows.size(); k++) x[index[k]] = energy[k] / RT;
}

// Mean log start probability of the chosen candidates.
double Mean_Chosen_Log(const std::vector<Start_Candidate>& candidates, const std::vector<double>& x,
                       const Start_Signal& s)
{
  double sum = 0;
  int n = 0;
  for (size_t i = 0; i < candidates.size(); i++)
    if (candidates[i].Chosen) {
      sum += std::log(s.Codon_Weight[candidates[i].Codon] / (1 + std::exp(s.RBS_Exponent + x[i])));
      n++;
    }
  return n ? sum / n : 0;
}

}  // namespace

void Fit_Start_Signal(const std::vector<Start_Candidate>& candidates, const std::vector<std::string>& patterns,
                      const Start_Signal& reference, Start_Signal& signal, int threads)
{
  // Each pattern's best likelihood and exponent, the patterns shared out
  // over the threads; the choice below reads them in the patterns' order,
  // so it does not depend on the thread count.
  struct Pattern_Fit {
    double Likelihood = -INFINITY, Exponent = 0;
  };
  std::vector<Pattern_Fit> fits(patterns.size());
  auto fit_patterns = [&](size_t first, size_t step) {
    std::vector<double> x, ex;
    double weight[3];
    for (size_t k = first; k < patterns.size(); k += step) {
      Candidate_Energies(candidates, patterns[k], x);
      ex.resize(x.size());
      for (size_t i = 0; i < x.size(); i++) ex[i] = std::exp(x[i]);
      // The exponent on a coarse grid, then finer around the best.
      Pattern_Fit& fit = fits[k];
      for (double e = -2; e <= 16; e += 1) {
        const double ll = Fit_Weights(candidates, ex, e, weight);
        if (ll > fit.Likelihood) fit.Likelihood = ll, fit.Exponent = e;
      }
      const double centre = fit.Exponent;
      for (double e = centre - 0.75; e <= centre + 0.75; e += 0.25) {
        const double ll = Fit_Weights(candidates, ex, e, weight);
        if (ll > fit.Likelihood) fit.Likelihood = ll, fit.Exponent = e;
      }
    }
  };
  const size_t workers = std::max<size_t>(1, std::min<size_t>(threads, patterns.size()));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < workers; t++) pool.emplace_back(fit_patterns, t, workers);
  fit_patterns(0, workers);
  for (std::thread& t : pool) t.join();

  double best_ll = -INFINITY;
  size_t best = patterns.size();
  for (size_t k = 0; k < patterns.size(); k++)
    if (fits[k].Likelihood > best_ll) best_ll = fits[k].Likelihood, best = k;
  std::vector<double> x;
  if (best < patterns.size()) {
    signal.Pattern = patterns[best];
    signal.RBS_Exponent = fits[best].Exponent;
    Candidate_Energies(candidates, signal.Pattern, x);
    std::vector<double> ex(x.size());
    for (size_t i = 0; i < x.size(); i++) ex[i] = std::exp(x[i]);
    Fit_Weights(candidates, ex, signal.RBS_Exponent, signal.Codon_Weight);
  }
  // The open reading frames tell the starts apart but hold far fewer passed
  // start codons than the intergenic DNA: the level of the weights is that
  // of the reference, on the chosen starts.
  Candidate_Energies(candidates, reference.Pattern, x);
  const double reference_level = Mean_Chosen_Log(candidates, x, reference);
  Candidate_Energies(candidates, signal.Pattern, x);
  const double shift = std::exp(reference_level - Mean_Chosen_Log(candidates, x, signal));
  for (double& w : signal.Codon_Weight) w = std::min(Highest_Weight, w * shift);
}

namespace {

// Calls fn(slot, c1, P) for every codon of one strand that may be a start:
// slot is its index in the start arrays, c1 the code of its first base read
// on its strand, P its start-codon probability. Most positions are no start
// and cost one lookup.
template <typename Fn>
void For_Each_Start_Codon(const DNASeq& seq, int strand, Fn fn)
{
  const int n = seq.Length;
  static double start_of[4096];
  static const bool ready = [] {
    for (int k = 0; k < 4096; k++) start_of[k] = DNASeq::Start_Probability_Of(k >> 8, k >> 4 & 15, k & 15, false);
    return true;
  }();
  (void)ready;
  const uint16_t* codes = seq.Codes.get();
  const uint8_t* comp = Codes_Table.Complement;
  if (strand > 0) {
    int codon = (codes[0] & 15) << 4 | (codes[1] & 15);
    for (int i = 0; i + 2 < n; i++) {
      codon = (codon << 4 & 0xFF0) | (codes[i + 2] & 15);
      if (start_of[codon] != 0) fn(i, i + 3, codon >> 8, start_of[codon]);
    }
  } else {
    int codon = comp[codes[n - 1] & 15] << 4 | comp[codes[n - 2] & 15];
    for (int i = n - 1; i >= 2; i--) {
      codon = (codon << 4 & 0xFF0) | comp[codes[i - 2] & 15];
      if (start_of[codon] != 0) fn(i, i - 2, codon >> 8, start_of[codon]);
    }
  }
}

}  // namespace

void Start_Energies(const DNASeq& seq, const std::string& pattern, int strand, float* energies)
{
  const int n = seq.Length;
  std::fill(energies, energies + n + 1, 0.0f);
  if (n < 3) return;
  char p[16];
  snprintf(p, sizeof p, "%s", pattern.c_str());
  const int Batch = 16;
  char window[Batch][Window_Length + 1];
  const char* windows[Batch];
  float* out[Batch];
  float energy[Batch];
  int count = 0;
  auto flush = [&]() {
    for (int k = 0; k < count; k++) windows[k] = window[k];
    Duplex_Energies(p, windows, count, energy);
    for (int k = 0; k < count; k++) *out[k] = energy[k];
    count = 0;
  };
  // q: the codon's first base on its strand, in the sequence's coordinates.
  For_Each_Start_Codon(seq, strand, [&](int q, int slot, int, double) {
    const int window_start = q - strand * Window_Reach;
    if (window_start < 0 || window_start >= n) {
      energies[slot] = No_Window_Energy;
      return;
    }
    seq.Write_Letters(window_start, strand * Window_Length, window[count], true);
    out[count++] = &energies[slot];
    if (count == Batch) flush();
  });
  flush();
}

void Starts_From_Energies(const DNASeq& seq, const float* energies, int strand, const Start_Signal& signal,
                          float* starts)
{
  const int n = seq.Length;
  std::fill(starts, starts + n + 1, 0.0f);
  if (n < 3) return;
  const double constant = std::exp(signal.RBS_Exponent);
  double weight_of[16];
  for (int c = 0; c < 16; c++) weight_of[c] = Codon_Weight_Of(c, signal);
  For_Each_Start_Codon(seq, strand, [&](int, int slot, int c1, double P) {
    const double b = weight_of[c1] / (1 + constant * std::exp(energies[slot] / RT));
    starts[slot] = (float)(std::max(std::exp(-50.0), b) * P);
  });
}

void Starts_From_Energies(const DNASeq& seq, const float* EF, const float* ER, const Start_Signal& signal, float* BF,
                          float* BR)
{
  Starts_From_Energies(seq, EF, +1, signal, BF);
  Starts_From_Energies(seq, ER, -1, signal, BR);
}

std::string Start_Signal_Text(const Start_Signal& signal)
{
  char buf[512];
  snprintf(buf, sizeof buf,
           "# start signal learned by self-training\n"
           "pattern\t%s\natg\t%.6g\ngtg\t%.6g\nttg\t%.6g\nrbs_exponent\t%.6g\n",
           signal.Pattern.c_str(), signal.Codon_Weight[0], signal.Codon_Weight[1], signal.Codon_Weight[2],
           signal.RBS_Exponent);
  return buf;
}

bool Parse_Start_Signal(const std::string& text, const std::string& name, Start_Signal& signal, std::string& error)
{
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool seen[5] = {false, false, false, false, false};
  const char* const keys[5] = {"pattern", "atg", "gtg", "ttg", "rbs_exponent"};
  Start_Signal s;
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
    auto fail = [&](const std::string& why) {
      error = name + " line " + std::to_string(number) + ": " + why;
      return false;
    };
    int k = 0;
    while (k < 5 && key != keys[k]) k++;
    if (k == 5) return fail("unknown entry '" + key + "'");
    if (seen[k]) return fail("'" + key + "' given twice");
    seen[k] = true;
    if (k == 0) {
      if (value.size() < 1 || value.size() > 11 || value.find_first_not_of("acgt") != std::string::npos)
        return fail("the pattern must be 1 to 11 letters a, c, g, t");
      s.Pattern = value;
      continue;
    }
    char* end;
    const double v = strtod(value.c_str(), &end);
    if (value.empty() || *end != 0 || !std::isfinite(v)) return fail("'" + key + "' needs a number");
    if (k <= 3) {
      if (v < 0 || v >= 1) return fail("a start codon weight lies in [0, 1)");
      s.Codon_Weight[k - 1] = v;
    } else {
      s.RBS_Exponent = v;
    }
  }
  for (int k = 0; k < 5; k++)
    if (!seen[k]) {
      error = name + ": no '" + keys[k] + "' entry";
      return false;
    }
  signal = s;
  return true;
}

void Round_Trip(Start_Signal& signal)
{
  std::string error;
  Start_Signal read;
  if (Parse_Start_Signal(Start_Signal_Text(signal), "", read, error)) signal = read;
}
