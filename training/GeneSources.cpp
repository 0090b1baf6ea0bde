/*
 * Turns an annotation file into genes fit for training. Read_Gene_Table or Read_Gff3 parses the
 * file into zero-based spans with both ends included, setting aside genes that the annotation
 * itself marks as unsuitable. Keep_Clean_Genes must follow, since it compares the spans with the
 * sequences and tests the reading frame, using Gene_Sense_Digits to get the coding strand. One
 * Gene_Tally passes through both steps and records why genes were left out.
 */
#include "training/GeneSources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// Empty fields are kept so that column numbers stay fixed: "a", tab, tab, "b" gives three fields,
// and an empty line gives one.
static std::vector<std::string> Split_Tabs(const std::string& line)
{
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

static bool Read_Line(FILE* in, std::string& line)
{
  line.clear();
  int c;
  while ((c = getc(in)) != EOF && c != '\n') line += (char)c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line in the middle of the file still returns true, and so does a last line without a
  // newline.
  return c != EOF || !line.empty();
}

static bool Parse_Position(const std::string& text, long& value)
{
  if (text.empty()) return false;
  char* end;
  value = strtol(text.c_str(), &end, 10);
  // The upper limit keeps the later casts to int in range; a number that overflows strtol is
  // clamped above it and refused.
  return *end == 0 && value >= 1 && value <= 2000000000L;
}

bool Read_Gene_Table(const char* path, const std::vector<Genome_Record>& records, std::vector<Gene>& genes,
                     Gene_Tally& tally, std::string& error)
{
  FILE* in = fopen(path, "r");
  if (!in) {
    error = std::string("cannot open gene table ") + path;
    return false;
  }
  std::string line;
  int line_no = 0;
  while (Read_Line(in, line)) {
    line_no++;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split_Tabs(line);
    long start, end;
    if (f.size() < 4 || !Parse_Position(f[0], start) || !Parse_Position(f[1], end) || start > end ||
        (f[2] != "+" && f[2] != "-")) {
      error = std::string(path) + " line " + std::to_string(line_no) +
              ": expected start, end, strand, flag separated by tabs";
      fclose(in);
      return false;
    }
    tally.Read++;
    if (f[3] != "ok") {
      tally.Flagged++;
      continue;
    }
    // The table has no sequence column, so its genes belong to record 0. Positions 4 to 27 become
    // Left 3 and Right 26, a gene of 24 bases.
    genes.push_back(Gene{0, (int)start - 1, (int)end - 1, f[2] == "-"});
  }
  fclose(in);
  (void)records;
  return true;
}

// Value of key in a GFF3 attribute column ("k1=v1;k2=v2"), empty when absent.
static std::string Attribute(const std::string& attributes, const char* key)
{
  size_t key_len = strlen(key), from = 0;
  while (from < attributes.size()) {
    size_t semi = attributes.find(';', from);
    if (semi == std::string::npos) semi = attributes.size();
    size_t k = from;
    while (k < semi && attributes[k] == ' ') k++;
    // Requiring '=' right after the key keeps "ID" from matching "IDX=1". The length test comes
    // first so that this character lies within the same pair.
    if (semi - k > key_len && attributes.compare(k, key_len, key) == 0 && attributes[k + key_len] == '=')
      return attributes.substr(k + key_len + 1, semi - k - key_len - 1);
    from = semi + 1;
  }
  return std::string();
}

// Lines are gathered into entries first and sorted out at the end, because a later CDS line with
// the same ID can turn an accepted gene into a joined one.
bool Read_Gff3(const char* path, const std::vector<Genome_Record>& records, std::vector<Gene>& genes,
               Gene_Tally& tally, std::string& error)
{
  FILE* in = fopen(path, "r");
  if (!in) {
    error = std::string("cannot open GFF3 file ") + path;
    return false;
  }
  struct Entry {
    Gene Span;
    int Segments;
    bool Flagged;
    bool Known_Record;
  };
  std::vector<Entry> entries;
  std::map<std::string, size_t> by_id;
  std::string line;
  int line_no = 0;
  while (Read_Line(in, line)) {
    line_no++;
    // Has to precede the '#' test, which would skip the marker and let the sequence lines after it
    // fail the column check.
    if (line.compare(0, 7, "##FASTA") == 0) break;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split_Tabs(line);
    if (f.size() < 9) {
      error = std::string(path) + " line " + std::to_string(line_no) + ": a GFF3 feature line has 9 tab-separated columns";
      fclose(in);
      return false;
    }
    if (f[2] != "CDS") continue;
    long start, end;
    if (!Parse_Position(f[3], start) || !Parse_Position(f[4], end) || start > end || (f[6] != "+" && f[6] != "-")) {
      error = std::string(path) + " line " + std::to_string(line_no) + ": bad CDS start, end or strand";
      fclose(in);
      return false;
    }
    const std::string& attributes = f[8];
    bool flagged = Attribute(attributes, "pseudo") == "true" || Attribute(attributes, "partial") == "true" ||
                   !Attribute(attributes, "start_range").empty() || !Attribute(attributes, "end_range").empty();
    int record = Find_Record(records, f[0]);
    Gene span{record, (int)start - 1, (int)end - 1, f[6] == "-"};
    std::string id = Attribute(attributes, "ID");
    // The key includes the sequence name, so equal IDs on two sequences stay apart. A line without
    // an ID is a gene of its own.
    auto known = id.empty() ? by_id.end() : by_id.find(f[0] + '\t' + id);
    if (known != by_id.end()) {
      Entry& e = entries[known->second];
      e.Segments++;
      e.Flagged = e.Flagged || flagged;
      continue;
    }
    // Stores the index that the push_back below is about to fill; an index stays valid when the
    // vector grows.
    if (!id.empty()) by_id[f[0] + '\t' + id] = entries.size();
    entries.push_back(Entry{span, 1, flagged, record >= 0});
  }
  fclose(in);
  for (const Entry& e : entries) {
    tally.Read++;
    if (!e.Known_Record) tally.Unknown_Record++;
    else if (e.Flagged || e.Segments > 1) tally.Flagged++;
    else genes.push_back(e.Span);
  }
  return true;
}

// The gene must lie within the record, as nothing is checked here. A reverse gene is read from
// Right to Left with each base complemented as 3 - b: digits 0 0 1 become 2 3 3. Other_Digit has
// no complement and is kept.
void Gene_Sense_Digits(const Genome_Record& record, const Gene& gene, std::vector<uint8_t>& sense)
{
  int len = gene.Right - gene.Left + 1;
  sense.resize(len);
  const uint8_t* d = record.Digits.data();
  if (!gene.Reverse) {
    for (int k = 0; k < len; k++) sense[k] = d[gene.Left + k];
  } else {
    for (int k = 0; k < len; k++) {
      uint8_t b = d[gene.Right - k];
      sense[k] = b == Other_Digit ? b : (uint8_t)(3 - b);
    }
  }
}

// Compacts genes in place and keeps their order. kept never runs ahead of the gene being read, so
// no unread gene is overwritten.
void Keep_Clean_Genes(const std::vector<Genome_Record>& records, std::vector<Gene>& genes, Gene_Tally& tally,
                      bool tga_is_sense)
{
  std::vector<uint8_t> sense;
  size_t kept = 0;
  for (const Gene& g : genes) {
    if (g.Record < 0 || g.Record >= (int)records.size() || g.Left < 0 ||
        g.Right >= (int)records[g.Record].Digits.size()) {
      tally.Outside++;
      continue;
    }
    int len = g.Right - g.Left + 1;
    bool clean = len % 3 == 0 && len >= 6;
    if (clean) {
      Gene_Sense_Digits(records[g.Record], g, sense);
      // The last codon is not tested, since a stop belongs there: with len 24, p runs from 0 to 18
      // and the codon at 21 is skipped.
      for (int p = 0; p + 3 < len && clean; p += 3) clean = !Is_Stop_Codon(&sense[p], tga_is_sense);
    }
    if (!clean) {
      tally.Bad_Frame++;
      continue;
    }
    genes[kept++] = g;
  }
  genes.resize(kept);
  tally.Used = (int)kept;
}
