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
// The self-trained genes that start at a TTG are in good part the parse's own
// misses (it chose TTG about twice as often as the genes of an annotation
// start there, most of them without a binding site), so the weight fitted on
// them would keep the misses: TTG counts for this share of it.
const double TTG_Weight_Share = 0.3;
// A TTG starts genes mostly behind a binding site: of the annotated TTG
// starts about two thirds have one, of the TTGs the parse chose without
// these shares under half. The fit cannot learn it from the parse's own
// choices, which hold those misses, so without a site TTG keeps a fixed
// share of its weight. GTG, which the parse chooses about as often as
// annotations hold it, keeps half of its own: that placed more starts
// exactly than the whole weight did.
const double GTG_Share_Without_Site = 0.5, TTG_Share_Without_Site = 0.2;
// The context terms are counted, feature by feature, as if each told the
// starts apart alone; they overlap one another, so each counts for this
// share of its log-odds. Their overlap with the pairing is taken out by
// fitting the pairing again beside them.
const double Context_Share = 0.85;
// Pairing and context together never take more than e^8 off a start codon's
// weight: in a genome of strong ribosome binding sites a gene without one
// would otherwise be cheaper to reach by a frameshift from its neighbour.
const double Log_Lowest_Context_Factor = -8;
// With the context terms, the log start probability counts for this share
// against the coding scores, about the probability Start_Pivot: the
// terms sharpen the starts beyond what the coding scores of the stretches
// between them bear out.
const double Start_Score_Share = 0.8, Start_Pivot = 0.1, Log_Start_Pivot = -2.302585092994046;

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
// ex holds e^x of every candidate's energy, worked out once per pattern;
// factor, when given, a fixed factor of every candidate's a (its context
// terms).
double Fit_Weights(const std::vector<Start_Candidate>& candidates, const std::vector<double>& ex, double exponent,
                   double weight[3], const std::vector<double>* factor = nullptr)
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
    const double a = (factor ? (*factor)[i] : 1.0) / (1 + k * ex[i]);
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
    // Three sums held apart, each added to in the groups' order: the
    // divisions of one group do not wait on the sums of the one before.
    double d0 = 0, d1 = 0, d2 = 0;
    for (const Group_Sums& g : groups) {
      if (g.Codon < 0) continue;
      const double total = w[0] * g.A[0] + w[1] * g.A[1] + w[2] * g.A[2];
      d0 += g.A[0] / total;
      d1 += g.A[1] / total;
      d2 += g.A[2] / total;
    }
    const double denominator[3] = {d0, d1, d2};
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

// The RBS exponent of the highest likelihood, on a coarse grid and then
// finer around the best; returns that likelihood.
double Best_Exponent(const std::vector<Start_Candidate>& candidates, const std::vector<double>& ex,
                     const std::vector<double>* factor, double& exponent)
{
  double weight[3], best = -INFINITY;
  exponent = 0;
  for (double e = -2; e <= 16; e += 1) {
    const double ll = Fit_Weights(candidates, ex, e, weight, factor);
    if (ll > best) best = ll, exponent = e;
  }
  const double centre = exponent;
  for (double e = centre - 0.75; e <= centre + 0.75; e += 0.25) {
    const double ll = Fit_Weights(candidates, ex, e, weight, factor);
    if (ll > best) best = ll, exponent = e;
  }
  return best;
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

// The Shine-Dalgarno core, and its stretches of 3 to 6 letters, longest first.
const char* const Shine_Dalgarno = "aggagg";
const int Nearest_Motif = 3, Farthest_Motif = 15;  // bases between the stretch and the codon

int Base_Index(char c)
{
  switch (c) {
    case 'a': return 0;
    case 'c': return 1;
    case 'g': return 2;
    case 't': return 3;
    default: return -1;
  }
}

int Distance_Class(int gap) { return gap <= 4 ? 0 : gap <= 6 ? 1 : gap <= 9 ? 2 : gap <= 12 ? 3 : 4; }

}  // namespace

int Motif_Class(const char* before)
{
  // Every stretch that starts at j and matches the core from offset o as far
  // as it goes, short of the nearest distance: the longest, then the one
  // richest in G, then the nearest.
  int best_length = 0, best_g = 0, best_gap = 0;
  for (int j = 0; j + 3 + Nearest_Motif <= Context_Before; j++) {
    // Every stretch begins with agg, gga or gag.
    const char* t = before + j;
    if (!(t[1] == 'g' && ((t[0] == 'a' && t[2] == 'g') || (t[0] == 'g' && (t[2] == 'a')))) &&
        !(t[0] == 'g' && t[1] == 'a' && t[2] == 'g'))
      continue;
    for (int o = 0; o + 3 <= 6; o++) {
      const int most = std::min(6 - o, Context_Before - Nearest_Motif - j);
      int length = 0, g = 0;
      while (length < most && before[j + length] == Shine_Dalgarno[o + length]) g += before[j + length++] == 'g';
      const int gap = Context_Before - j - length;
      if (length < 3 || gap > Farthest_Motif) continue;
      if (length > best_length || (length == best_length && (g > best_g || (g == best_g && gap < best_gap))))
        best_length = length, best_g = g, best_gap = gap;
    }
  }
  if (best_length == 0) return 0;
  return 1 + (best_length - 3) * Motif_Distances + Distance_Class(best_gap);
}

bool Has_Binding_Site(int motif_class)
{
  return motif_class > 0 && 3 + (motif_class - 1) / Motif_Distances >= 4 && (motif_class - 1) % Motif_Distances >= 1;
}

bool Tandem_Start(int upstream_motif, int upstream_code, int downstream_code)
{
  // Distance class 0 holds stretches 3-4 bases before the codon: too near.
  return upstream_motif > 0 && (upstream_motif - 1) % Motif_Distances >= 1 &&
         (upstream_code == downstream_code || upstream_code == Codes_Table.Bit_A);
}

double Context_Term(const Start_Signal& signal, const char* context)
{
  return Context_Term(signal, context, Motif_Class(context));
}

double Context_Term(const Start_Signal& signal, const char* context, int motif_class)
{
  double sum = signal.Motif[motif_class];
  for (int k = 0; k < Context_Length; k++) {
    const int b = Base_Index(context[k]);
    if (b >= 0) sum += signal.Context[k][b];
  }
  return sum;
}

namespace {

// The context terms: each feature's share among the genes' own starts
// against its share among the start codons of the background (of the whole
// genome; without it, all the candidates), with one pseudo-count. Against the
// candidates alone, which mostly lie inside genes, the upstream DNA of every
// open reading frame would look like a start.
void Fit_Context(const std::vector<Start_Candidate>& candidates, const std::vector<std::string>* background,
                 Start_Signal& signal)
{
  double chosen[Context_Length][4] = {}, all[Context_Length][4] = {};
  double chosen_motif[Motif_Classes] = {}, all_motif[Motif_Classes] = {};
  double chosen_count = 0, all_count = 0;
  for (const Start_Candidate& c : candidates) {
    if (c.Context.size() != (size_t)Context_Length) continue;
    const int m = Motif_Class(c.Context.c_str());
    all_motif[m]++;
    all_count++;
    if (c.Chosen) chosen_motif[m]++, chosen_count++;
    for (int k = 0; k < Context_Length; k++) {
      const int b = Base_Index(c.Context[k]);
      if (b < 0) continue;
      all[k][b]++;
      if (c.Chosen) chosen[k][b]++;
    }
  }
  if (background && !background->empty()) {
    memset(all, 0, sizeof all);
    memset(all_motif, 0, sizeof all_motif);
    all_count = 0;
    for (const std::string& c : *background) {
      all_motif[Motif_Class(c.c_str())]++;
      all_count++;
      for (int k = 0; k < Context_Length; k++) {
        const int b = Base_Index(c[k]);
        if (b >= 0) all[k][b]++;
      }
    }
  }
  signal.Has_Context = chosen_count > 0;
  if (!signal.Has_Context) return;
  for (int m = 0; m < Motif_Classes; m++)
    signal.Motif[m] = (float)(Context_Share * (std::log((chosen_motif[m] + 1) / (chosen_count + 2)) -
                                               std::log((all_motif[m] + 1) / (all_count + 2))));
  for (int k = 0; k < Context_Length; k++) {
    const double chosen_sum = chosen[k][0] + chosen[k][1] + chosen[k][2] + chosen[k][3];
    const double all_sum = all[k][0] + all[k][1] + all[k][2] + all[k][3];
    for (int b = 0; b < 4; b++)
      signal.Context[k][b] =
          (float)(Context_Share * (std::log((chosen[k][b] + 1) / (chosen_sum + 4)) -
                                   std::log((all[k][b] + 1) / (all_sum + 4))));
  }
}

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
      if (s.Has_Context && candidates[i].Context.size() == (size_t)Context_Length)
        sum += Context_Term(s, candidates[i].Context.c_str());
      n++;
    }
  return n ? sum / n : 0;
}

}  // namespace

void Fit_Start_Signal(const std::vector<Start_Candidate>& candidates, const std::vector<std::string>& patterns,
                      const Start_Signal& reference, Start_Signal& signal, int threads, bool context,
                      const std::vector<std::string>* background)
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
    for (size_t k = first; k < patterns.size(); k += step) {
      Candidate_Energies(candidates, patterns[k], x);
      ex.resize(x.size());
      for (size_t i = 0; i < x.size(); i++) ex[i] = std::exp(x[i]);
      Pattern_Fit& fit = fits[k];
      fit.Likelihood = Best_Exponent(candidates, ex, nullptr, fit.Exponent);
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
  signal.Has_Context = false;
  if (best < patterns.size()) {
    signal.Pattern = patterns[best];
    signal.RBS_Exponent = fits[best].Exponent;
    Candidate_Energies(candidates, signal.Pattern, x);
    std::vector<double> ex(x.size());
    for (size_t i = 0; i < x.size(); i++) ex[i] = std::exp(x[i]);
    Fit_Weights(candidates, ex, signal.RBS_Exponent, signal.Codon_Weight);
    if (context) Fit_Context(candidates, background, signal);
    if (signal.Has_Context) {
      // The motif terms hold much of what the pairing tells: the exponent
      // and the codon weights fitted again with each candidate's context
      // terms as a fixed factor, so that the binding site counts once.
      std::vector<double> factor(candidates.size(), 1.0);
      for (size_t i = 0; i < candidates.size(); i++)
        if (candidates[i].Context.size() == (size_t)Context_Length)
          factor[i] = std::exp(Context_Term(signal, candidates[i].Context.c_str()));
      Best_Exponent(candidates, ex, &factor, signal.RBS_Exponent);
      Fit_Weights(candidates, ex, signal.RBS_Exponent, signal.Codon_Weight, &factor);
    }
    signal.Codon_Weight[2] *= TTG_Weight_Share;
  } else if (context) {
    Fit_Context(candidates, background, signal);
  }
  signal.Tandem_Starts = signal.Has_Context;
  signal.Share_Without_Site[1] = signal.Has_Context ? GTG_Share_Without_Site : 1;
  signal.Share_Without_Site[2] = signal.Has_Context ? TTG_Share_Without_Site : 1;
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

void Start_Energies(const DNASeq& seq, const std::string& pattern, int strand, std::vector<float>& energies)
{
  const int n = seq.Length;
  energies.clear();
  if (n < 3) return;
  char p[16];
  snprintf(p, sizeof p, "%s", pattern.c_str());
  const int Batch = 16;
  char window[Batch][Window_Length + 1];
  const char* windows[Batch];
  size_t out[Batch];
  float energy[Batch];
  int count = 0;
  auto flush = [&]() {
    for (int k = 0; k < count; k++) windows[k] = window[k];
    Duplex_Energies(p, windows, count, energy);
    for (int k = 0; k < count; k++) energies[out[k]] = energy[k];
    count = 0;
  };
  // q: the codon's first base on its strand, in the sequence's coordinates.
  For_Each_Start_Codon(seq, strand, [&](int q, int, int, double) {
    const int window_start = q - strand * Window_Reach;
    energies.push_back(No_Window_Energy);
    if (window_start < 0 || window_start >= n) return;
    seq.Write_Letters(window_start, strand * Window_Length, window[count], true);
    out[count++] = energies.size() - 1;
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
  if (!signal.Has_Context) {
    size_t k = 0;
    For_Each_Start_Codon(seq, strand, [&](int, int slot, int c1, double P) {
      const double b = weight_of[c1] / (1 + constant * std::exp(energies[k++] / RT));
      starts[slot] = (float)(std::max(std::exp(-50.0), b) * P);
    });
    return;
  }
  // q: the codon's first base; the letters around it read on its strand,
  // the codon itself left out of the context.
  double log_weight_of[16];
  for (int c = 0; c < 16; c++) log_weight_of[c] = std::log(std::max(1e-300, weight_of[c]));
  // The log share of its weight that a codon of each first-base code keeps
  // without a binding site: GTG and TTG theirs, any other code 0.
  double log_share_without_site[16] = {};
  log_share_without_site[Codes_Table.Bit_G] = std::log(signal.Share_Without_Site[1]);
  log_share_without_site[Codes_Table.Bit_T] = std::log(signal.Share_Without_Site[2]);
  char around[Context_Length + 4], context[Context_Length + 1];
  context[Context_Length] = 0;
  // The start codon before this one on the strand: where it begins, its
  // slot, the code of its first base and its motif class.
  int previous_q = -10, previous_slot = 0, previous_code = 0, previous_motif = 0;
  size_t k = 0;
  For_Each_Start_Codon(seq, strand, [&](int q, int slot, int c1, double P) {
    const float energy = energies[k++];
    seq.Write_Letters(q - strand * Context_Before, strand * (Context_Length + 3), around, false);
    memcpy(context, around, Context_Before);
    memcpy(context + Context_Before, around + Context_Before + 3, Context_After);
    const int motif = Motif_Class(context);
    const double bare = Has_Binding_Site(motif) ? 0.0 : log_share_without_site[c1];
    // The log start probability, at most 0, flattened about the pivot.
    const double log_b = std::min(0.0, bare + log_weight_of[c1] + std::max(Log_Lowest_Context_Factor,
                                       Context_Term(signal, context, motif) - std::log1p(constant * std::exp(energy / RT))));
    const double flattened = std::exp(Start_Score_Share * (log_b - Log_Start_Pivot)) * Start_Pivot;
    starts[slot] = (float)(std::max(std::exp(-50.0), flattened) * P);
    if (signal.Tandem_Starts && q - previous_q == 3 * strand && Tandem_Start(previous_motif, previous_code, c1))
      starts[previous_slot] = std::max(starts[previous_slot], starts[slot]);
    previous_q = q, previous_slot = slot, previous_code = c1, previous_motif = motif;
  });
}

void Starts_From_Energies(const DNASeq& seq, const float* EF, const float* ER, const Start_Signal& signal, float* BF,
                          float* BR)
{
  Starts_From_Energies(seq, EF, +1, signal, BF);
  Starts_From_Energies(seq, ER, -1, signal, BR);
}

namespace {

// Keys of the shares of GTG and TTG without a binding site (none for ATG).
const char* const Without_Site_Keys[3] = {"", "gtg_without_site", "ttg_without_site"};

}  // namespace

std::string Start_Signal_Text(const Start_Signal& signal)
{
  char buf[512];
  snprintf(buf, sizeof buf,
           "# start signal learned by self-training\n"
           "pattern\t%s\natg\t%.6g\ngtg\t%.6g\nttg\t%.6g\nrbs_exponent\t%.6g\n",
           signal.Pattern.c_str(), signal.Codon_Weight[0], signal.Codon_Weight[1], signal.Codon_Weight[2],
           signal.RBS_Exponent);
  std::string text = buf;
  if (signal.Tandem_Starts) text += "tandem\tupstream\n";
  for (int c = 1; c < 3; c++)
    if (signal.Share_Without_Site[c] != 1) {
      snprintf(buf, sizeof buf, "%s\t%.6g\n", Without_Site_Keys[c], signal.Share_Without_Site[c]);
      text += buf;
    }
  if (!signal.Has_Context) return text;
  for (int k = 0; k < Context_Length; k++) {
    const int position = k < Context_Before ? k - Context_Before : k - Context_Before + 3;
    snprintf(buf, sizeof buf, "context\t%d\t%.4g\t%.4g\t%.4g\t%.4g\n", position, signal.Context[k][0],
             signal.Context[k][1], signal.Context[k][2], signal.Context[k][3]);
    text += buf;
  }
  snprintf(buf, sizeof buf, "motif\tnone\t%.4g\n", signal.Motif[0]);
  text += buf;
  for (int length = 3; length < 3 + Motif_Lengths; length++) {
    snprintf(buf, sizeof buf, "motif\t%d", length);
    text += buf;
    for (int d = 0; d < Motif_Distances; d++) {
      snprintf(buf, sizeof buf, "\t%.4g", signal.Motif[1 + (length - 3) * Motif_Distances + d]);
      text += buf;
    }
    text += "\n";
  }
  return text;
}

namespace {

// Whitespace-separated numbers of a context or motif line: false unless
// exactly count finite ones.
bool Read_Numbers(const std::string& text, int count, float* out)
{
  std::istringstream in(text);
  std::string word;
  int k = 0;
  while (in >> word) {
    char* end;
    const double v = strtod(word.c_str(), &end);
    if (k == count || *end != 0 || !std::isfinite(v) || std::fabs(v) > 50) return false;
    out[k++] = (float)v;
  }
  return k == count;
}

// One number written alone: false when text holds anything else.
bool Read_Number(const std::string& text, double& value)
{
  char* end;
  value = strtod(text.c_str(), &end);
  return !text.empty() && *end == 0;
}

}  // namespace

bool Parse_Start_Signal(const std::string& text, const std::string& name, Start_Signal& signal, std::string& error)
{
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool seen[5] = {false, false, false, false, false};
  const char* const keys[5] = {"pattern", "atg", "gtg", "ttg", "rbs_exponent"};
  Start_Signal s;
  // Context positions, then the none and four lengths of the motif lines.
  bool seen_context[Context_Length + Motif_Classes] = {};
  int context_lines = 0;
  bool seen_without_site[3] = {false, false, false};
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
    if (key == "context" || key == "motif") {
      // The first word names the position or the stretch's length.
      const size_t gap = value.find('\t');
      const std::string which = value.substr(0, gap), rest = gap == std::string::npos ? "" : value.substr(gap + 1);
      char* end;
      const long at = strtol(which.c_str(), &end, 10);
      const bool number = !which.empty() && *end == 0;
      int slot = -1, count = 0;
      float* out = nullptr;
      if (key == "context") {
        if (number && at >= -Context_Before && at <= -1) slot = (int)at + Context_Before;
        if (number && at >= 3 && at < 3 + Context_After) slot = (int)at - 3 + Context_Before;
        if (slot < 0) return fail("a context position lies in -20..-1 or 3..14");
        out = s.Context[slot], count = 4;
      } else {
        if (which == "none") slot = 0, count = 1;
        else if (number && at >= 3 && at < 3 + Motif_Lengths) slot = 1 + (int)(at - 3) * Motif_Distances, count = Motif_Distances;
        else return fail("a motif line names 'none' or a length of 3 to 6");
        out = s.Motif + slot;
        slot += Context_Length;
      }
      if (seen_context[slot]) return fail("'" + key + " " + which + "' given twice");
      seen_context[slot] = true;
      if (!Read_Numbers(rest, count, out)) return fail("'" + key + " " + which + "' needs " + std::to_string(count) + " numbers");
      context_lines++;
      continue;
    }
    if (key == "tandem") {
      if (s.Tandem_Starts) return fail("'tandem' given twice");
      if (value != "upstream") return fail("'tandem' takes the word 'upstream'");
      s.Tandem_Starts = true;
      continue;
    }
    if (key == Without_Site_Keys[1] || key == Without_Site_Keys[2]) {
      const int c = key == Without_Site_Keys[1] ? 1 : 2;
      if (seen_without_site[c]) return fail("'" + key + "' given twice");
      seen_without_site[c] = true;
      double v = 0;
      if (!Read_Number(value, v) || !(v > 0 && v <= 1)) return fail("'" + key + "' takes a share in (0, 1]");
      s.Share_Without_Site[c] = v;
      continue;
    }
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
    double v = 0;
    if (!Read_Number(value, v) || !std::isfinite(v)) return fail("'" + key + "' needs a number");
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
  const int all_lines = Context_Length + 1 + Motif_Lengths;
  if (context_lines > 0 && context_lines < all_lines) {
    error = name + ": the context terms need all " + std::to_string(Context_Length) + " context and " +
            std::to_string(1 + Motif_Lengths) + " motif lines";
    return false;
  }
  s.Has_Context = context_lines > 0;
  signal = s;
  return true;
}

void Round_Trip(Start_Signal& signal)
{
  std::string error;
  Start_Signal read;
  if (Parse_Start_Signal(Start_Signal_Text(signal), "", read, error)) signal = read;
}
