/*
 * Trains gene models on a genome without annotation. Self_Train seeds a gene set with long open
 * reading frames, then alternates between estimating models from the current set and letting the
 * predict callback find a new set, until the set settles or the rounds run out. The final models
 * come from the last set, optionally joined by long genes lost since the first round, and
 * non-coding and atypical models may be appended. Comparing sets relies on both being sorted by
 * Gene_Before, and every call of Train_Models overwrites the shared word counts.
 */
#include "training/SelfTraining.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>


static bool Is_Start_Codon(const uint8_t* d)
{
  // ATG, GTG, TTG
  return d[1] == 3 && d[2] == 2 && (d[0] == 0 || d[0] == 2 || d[0] == 3);
}

// Scans both strands in three frames, then keeps the longest frames that do not overlap too much.
// New genes are appended, so calls for several records can share one list. A frame still open at
// the end of the sequence is not reported, since only a stop codon closes one.
void Find_Long_Orfs(const Genome_Record& record, int record_index, int min_codons, std::vector<Gene>& genes,
                    bool tga_is_sense)
{
  const int n = (int)record.Digits.size();
  std::vector<Gene> found;
  std::vector<uint8_t> strand(n);
  for (int reverse = 0; reverse < 2; reverse++) {
    for (int k = 0; k < n; k++) {
      uint8_t b = reverse ? record.Digits[n - 1 - k] : record.Digits[k];
      // The reverse strand is written out as its reverse complement, so one scan serves both;
      // strand position k is then record position n - 1 - k. Other_Digit has no complement and
      // stays as it is.
      strand[k] = reverse && b <= 3 ? (uint8_t)(3 - b) : b;
    }
    for (int frame = 0; frame < 3; frame++) {
      int first_start = -1;
      for (int p = frame; p + 3 <= n; p += 3) {
        const uint8_t* codon = &strand[p];
        if (Is_Stop_Codon(codon, tga_is_sense)) {
          // The stop codon is not counted: a start at 0 and a stop at 900 make 300 codons, and the
          // gene spans 0 to 902.
          if (first_start >= 0 && (p - first_start) / 3 >= min_codons) {
            // Mapping back swaps the ends, so the stop codon lies at Left. With n = 1000, a start
            // at 10 and a stop at 910 give Left 87 and Right 989.
            if (reverse) found.push_back(Gene{record_index, n - 1 - (p + 2), n - 1 - first_start, true});
            else found.push_back(Gene{record_index, first_start, p + 2, false});
          }
          first_start = -1;
        } else if (first_start < 0 && Is_Start_Codon(codon)) {
          first_start = p;
        }
      }
    }
  }
  // Longest first; a frame that shares more than 60 bases with one already
  // kept is the shadow of a gene in another frame.
  std::stable_sort(found.begin(), found.end(),
                   [](const Gene& a, const Gene& b) { return a.Right - a.Left > b.Right - b.Left; });
  std::vector<uint8_t> covered(n, 0);
  for (const Gene& g : found) {
    // The shared bases add up over all frames kept so far, on either strand: 40 bases under each
    // of two neighbours make 80 and drop the frame.
    int shared = 0;
    for (int p = g.Left; p <= g.Right; p++) shared += covered[p];
    if (shared > 60) continue;
    for (int p = g.Left; p <= g.Right; p++) covered[p] = 1;
    genes.push_back(g);
  }
  // This sorts the whole list by Left alone, mixing records; Self_Train sorts again with
  // Gene_Before.
  std::sort(genes.begin(), genes.end(), [](const Gene& a, const Gene& b) { return a.Left < b.Left; });
}

void Train_Models(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes, int context_cap,
                  double strength, Word_Counts& counts, std::vector<std::vector<float>>& models, bool announce,
                  bool predictor_models_only)
{
  // With predictor_models_only, models from index 3 on are neither counted nor written, so the
  // caller may pass just three arrays.
  const int estimated = predictor_models_only ? 3 : Model_Count;
  counts.Clear();
  std::vector<uint8_t> sense;
  long bases = 0;
  for (const Gene& g : genes) {
    Gene_Sense_Digits(records[g.Record], g, sense);
    Count_Gene_Words(sense.data(), (int)sense.size(), counts, predictor_models_only, true);
    bases += (long)sense.size();
  }
  // Count_Gene_Words was told to fold later, so whole words still sit in their own tables; without
  // this step the estimates would miss them and their suffixes.
  Fold_Full_Words(counts);
  for (int m = 0; m < estimated; m++)
    Estimate_Model(counts.Counts[m].data(), context_cap, strength, models[m].data());
  if (announce) fprintf(stderr, "Models estimated from %zu genes (%ld nuc.)\n", genes.size(), bases);
}

// Orders by all four fields, so two genes tie only when they are identical; the merge in
// Changed_Genes depends on that.
static bool Gene_Before(const Gene& a, const Gene& b)
{
  if (a.Record != b.Record) return a.Record < b.Record;
  if (a.Left != b.Left) return a.Left < b.Left;
  return a.Right != b.Right ? a.Right < b.Right : a.Reverse < b.Reverse;
}

// Genes in one sorted set and not in the other, both ways.
static size_t Changed_Genes(const std::vector<Gene>& a, const std::vector<Gene>& b)
{
  auto same = [](const Gene& x, const Gene& y) {
    return x.Record == y.Record && x.Left == y.Left && x.Right == y.Right && x.Reverse == y.Reverse;
  };
  // Both lists are walked in step, and the smaller gene is the one missing from the other list. A
  // gene whose start moved counts twice, once as lost and once as new.
  size_t i = 0, j = 0, changed = 0;
  while (i < a.size() && j < b.size()) {
    if (same(a[i], b[j])) i++, j++;
    else if (Gene_Before(a[i], b[j])) i++, changed++;
    else j++, changed++;
  }
  return changed + (a.size() - i) + (b.size() - j);
}

std::string Self_Train(const std::vector<Genome_Record>& records, const Self_Training_Settings& settings,
                       Predict_Round predict, void* context, Word_Counts& counts,
                       std::vector<std::vector<float>>& models)
{
  const bool say = settings.Announce;
  std::vector<Gene> genes;
  for (size_t r = 0; r < records.size(); r++)
    Find_Long_Orfs(records[r], (int)r, settings.Min_Orf_Codons, genes, settings.TGA_Is_Sense);
  std::stable_sort(genes.begin(), genes.end(), Gene_Before);
  if (say) {
    if (records.size() == 1) fprintf(stderr, "Self-training on %s", records[0].Id.c_str());
    else fprintf(stderr, "Self-training on %zu records", records.size());
    fprintf(stderr, ": %zu open reading frames of %d codons or more\n", genes.size(), settings.Min_Orf_Codons);
  }
  if (genes.size() < 10) return "too few long open reading frames to start self-training (try a smaller -L)";
  // The rounds need only the three models the predictor reads; the other coding models wait for
  // the final training.
  Train_Models(records, genes, Round_Context_Cap, Round_Strength, counts, models, say, true);

  std::vector<Gene> first_round;
  for (int round = 1; round <= settings.Rounds; round++) {
    std::vector<Gene> predicted;
    std::string error;
    const double bias = round == 1 ? settings.First_Round_Bias : 0.0;
    if (!predict(models, bias, predicted, error, context)) return error;
    Gene_Tally tally;
    Keep_Clean_Genes(records, predicted, tally, settings.TGA_Is_Sense);
    if (say) fprintf(stderr, "Round %d: %d complete genes predicted\n", round, tally.Used);
    if (predicted.size() < 10) return "the predictor found too few genes to train on";
    std::sort(predicted.begin(), predicted.end(), Gene_Before);
    // The comparison must come before the swap, while genes still holds the previous set.
    const size_t changed = Changed_Genes(predicted, genes);
    genes.swap(predicted);
    // The callback may edit the set, but must leave it in Gene_Before order for the next round's
    // comparison.
    if (settings.After_Round) settings.After_Round(genes, settings.After_Round_Context);
    if (round == 1 && settings.First_Round_Keep_Chance > 0) first_round = genes;
    if (changed == 0) {
      if (say) fprintf(stderr, "Gene set unchanged, stopping\n");
      break;
    }
    // With 4000 genes and a Stop_Fraction of 0.01, up to 40 changes end the rounds, which is only
    // 20 genes if each merely moved its start.
    if ((double)changed <= settings.Stop_Fraction * (double)genes.size()) {
      if (say) fprintf(stderr, "Gene set changed by %zu genes, stopping\n", changed);
      break;
    }
    // The last round's genes go straight into the final model.
    if (round < settings.Rounds) Train_Models(records, genes, Round_Context_Cap, Round_Strength, counts, models, say, true);
  }
  if (!first_round.empty()) {
    const int min_length = Chance_Orf_Length(records, settings.First_Round_Keep_Chance, settings.TGA_Is_Sense);
    std::vector<Gene> dropped;
    Dropped_Genes(first_round, genes, min_length, dropped);
    if (say)
      fprintf(stderr, "Genes of the first round dropped since, %d nt or longer, kept for the final model: %zu\n",
              min_length, dropped.size());
    genes.insert(genes.end(), dropped.begin(), dropped.end());
    std::sort(genes.begin(), genes.end(), Gene_Before);
  }
  // The model kept serves the genes found, in this genome.
  models.resize(Model_Count);
  // This call estimates all six models. It must precede Train_Extra_Models, which appends after
  // them and may reuse counts.
  Train_Models(records, genes, settings.Context_Cap, settings.Strength, counts, models, say);
  Train_Extra_Models(records, genes, settings, counts, models);
  return std::string();
}

int Chance_Orf_Length(const std::vector<Genome_Record>& records, double chance, bool tga_is_sense)
{
  long weak = 0, strong = 0;
  for (const Genome_Record& r : records)
    for (uint8_t d : r.Digits) {
      if (d == 0 || d == 3) weak++;
      else if (d == 1 || d == 2) strong++;
    }
  // INT_MAX serves as a length no gene reaches, so Dropped_Genes then keeps nothing.
  if (weak + strong == 0 || chance <= 0 || chance >= 1) return INT_MAX;
  const double w = 0.5 * weak / (weak + strong), s = 0.5 * strong / (weak + strong);  // each of A, T; of G, C
  const double stop = w * w * w + w * w * s + (tga_is_sense ? 0 : w * s * w);       // TAA, TAG, TGA
  if (stop <= 0 || stop >= 1) return INT_MAX;
  // Solves (1 - stop)^codons <= chance. With equal base shares stop is 3/64; a chance of 0.01
  // gives 95.9, rounded up to 96 codons, and with the stop codon 97 * 3 = 291 bases.
  const double codons = std::ceil(std::log(chance) / std::log(1 - stop));
  return codons > INT_MAX / 3 - 1 ? INT_MAX : 3 * ((int)codons + 1);
}

void Dropped_Genes(const std::vector<Gene>& first, const std::vector<Gene>& last, int min_length,
                   std::vector<Gene>& dropped)
{
  // A gene is identified by its stop, which is at Left on the reverse strand, so one that only
  // changed its start does not count as dropped.
  auto stop_of = [](const Gene& g) { return std::make_tuple(g.Record, g.Reverse, g.Reverse ? g.Left : g.Right); };
  std::vector<std::tuple<int, bool, int>> stops;
  stops.reserve(last.size());
  for (const Gene& g : last) stops.push_back(stop_of(g));
  std::sort(stops.begin(), stops.end());
  for (const Gene& g : first)
    if (g.Right - g.Left + 1 >= min_length && !std::binary_search(stops.begin(), stops.end(), stop_of(g)))
      dropped.push_back(g);
}

void Train_Extra_Models(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                        const Self_Training_Settings& settings, Word_Counts& counts,
                        std::vector<std::vector<float>>& models)
{
  if (!settings.Train_Noncoding) return;
  const bool say = settings.Announce;
  models.resize(Model_Count + 1);
  Train_Noncoding_Model(records, genes, models[Model_Count], say);
  if (!settings.Train_Atypical) return;
  std::vector<Gene> atypical;
  Select_Atypical_Genes(records, genes, settings.Atypical_Spread, atypical);
  if (atypical.size() < Min_Atypical_Genes) {
    if (say) fprintf(stderr, "Atypical genes: %zu, too few for a model\n", atypical.size());
    return;
  }
  std::vector<std::vector<float>> coding(3, std::vector<float>(Matrix_Entries));
  if (say) fprintf(stderr, "Atypical genes: ");
  // Fills exactly the three arrays of coding, so the last argument must stay true. Afterwards
  // counts describes the atypical genes only.
  Train_Models(records, atypical, Atypical_Context_Cap, Atypical_Strength, counts, coding, say, true);
  for (auto& m : coding) models.push_back(std::move(m));
}

void Select_Atypical_Genes(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes, double spread,
                           std::vector<Gene>& atypical)
{
  // The value -1 marks a gene with no readable third position, which is left out of the mean and
  // never selected.
  std::vector<double> gc3(genes.size(), -1);
  std::vector<uint8_t> sense;
  double sum = 0, squares = 0;
  int counted = 0;
  for (size_t k = 0; k < genes.size(); k++) {
    Gene_Sense_Digits(records[genes[k].Record], genes[k], sense);
    int gc = 0, bases = 0;
    // The bound leaves out the stop codon: in a gene of 9 bases, positions 2 and 5 are read but
    // not 8.
    for (size_t p = 2; p + 3 < sense.size(); p += 3) {
      if (sense[p] == Other_Digit) continue;
      bases++;
      gc += sense[p] == 1 || sense[p] == 2;
    }
    if (bases == 0) continue;
    gc3[k] = (double)gc / bases;
    sum += gc3[k], squares += gc3[k] * gc3[k], counted++;
  }
  if (counted < 2) return;
  // Rounding can push the variance of nearly equal shares just below zero, hence the floor before
  // the square root.
  const double mean = sum / counted, sd = sqrt(std::max(0.0, squares / counted - mean * mean));
  for (size_t k = 0; k < genes.size(); k++)
    if (gc3[k] >= 0 && gc3[k] < mean - spread * sd) atypical.push_back(genes[k]);
}

void Train_Noncoding_Model(const std::vector<Genome_Record>& records, const std::vector<Gene>& genes,
                           std::vector<float>& model, bool announce)
{
  std::vector<uint32_t> counts(Matrix_Entries, 0);
  std::vector<std::vector<uint8_t>> covered(records.size());
  for (size_t r = 0; r < records.size(); r++) covered[r].assign(records[r].Digits.size(), 0);
  // Marks genes of both strands in one mask, so overlaps do no harm; coordinates must lie inside
  // the record, as nothing is checked here.
  for (const Gene& g : genes) std::fill(covered[g.Record].begin() + g.Left, covered[g.Record].begin() + g.Right + 1, 1);
  long bases = 0;
  for (size_t r = 0; r < records.size(); r++) {
    const std::vector<uint8_t>& d = records[r].Digits;
    const int n = (int)d.size();
    for (int p = 0; p < n;) {
      if (covered[r][p]) {
        p++;
        continue;
      }
      int end = p;
      while (end < n && !covered[r][end]) end++;
      // Each uncovered stretch is counted separately, so no word spans a gene and joins bases that
      // are not neighbours.
      Count_Stretch_Words(&d[p], end - p, counts.data());
      bases += end - p;
      p = end;
    }
  }
  model.assign(Matrix_Entries, 0.0f);
  Estimate_Model(counts.data(), Noncoding_Context_Cap, Noncoding_Strength, model.data());
  if (announce) fprintf(stderr, "Non-coding model estimated from %ld nuc. outside the genes\n", bases);
}

bool Read_Gene_List(const char* path, int record_index, std::vector<Gene>& genes, std::string& error)
{
  FILE* in = fopen(path, "r");
  if (!in) {
    error = std::string("cannot read the gene list ") + path;
    return false;
  }
  char line[512];
  while (fgets(line, sizeof line, in)) {
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (len < 3 || line[0] != ' ' || line[1] != ' ') continue;  // "> " and "| " fragments, headers
    int from, to, frame, used = 0;
    // %n stores how many characters were read and is not part of the returned count, so three
    // numbers give 3 and used finds the rest of the line.
    if (sscanf(line + 2, "%d %d %d%n", &from, &to, &frame, &used) != 3) continue;
    const char* rest = line + 2 + used;
    while (*rest == ' ') rest++;
    if (*rest != 0) continue;  // "   |" or "   >": ends at a frameshift or the sequence end
    if (from < 1 || to < from || frame == 0 || frame < -3 || frame > 3) continue;
    // A line "  12 340 -2" becomes Left 11, Right 339 on the reverse strand; only the sign of the
    // frame is kept.
    genes.push_back(Gene{record_index, from - 1, to - 1, frame < 0});
  }
  fclose(in);
  return true;
}

std::string Program_Directory()
{
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so one byte of the buffer is held back for it.
  ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (len <= 0) return ".";
  buf[len] = 0;
  std::string path(buf);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}
