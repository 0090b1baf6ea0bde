// The files of an annotation, record by record: GFF3 lines, protein and gene
// FASTA, frameshift table, corrected sequence.
#pragma once
#include <string>
#include <vector>

#include "annotate/Assembly.h"
#include "annotate/GeneCalls.h"

// What the outputs need of a gene beyond its call.
struct Gene_Report {
  Gene_Call Call;
  std::string Id;                   // RECORD_N
  double Score = 0;                 // coding against non-coding log-odds, in nats
  std::vector<double> Posterior;    // one per shift, or empty
  // One per shift when protein evidence was given: the frameshift table's
  // evidence columns (evidence, protein, identity, protein position).
  std::vector<std::string> Evidence;
};

// Sense-strand bases of a gene with its shifts corrected: an extra base left
// out, a missing base written as N. Upper case.
std::string Gene_Bases(const std::string& letters, const Gene_Call& gene);

// Protein of a gene read from its corrected bases: M at a start codon present
// in the sequence whatever its codon, X for a codon holding an ambiguous base,
// no final stop. tga_is_sense: TGA reads tryptophan (genetic code 4).
std::string Gene_Protein(const std::string& letters, const Gene_Call& gene, int n, bool tga_is_sense);

// Escapes for GFF3: column 1 (seqid) and attribute values.
std::string Gff_Seqid(const std::string& name);
std::string Gff_Value(const std::string& value);

void Append_Gff3_Gene(std::string& out, const std::string& seqid, int n, const Gene_Report& gene, bool tga_is_sense);
void Append_Fasta(std::string& out, const std::string& id, const std::string& description, const std::string& body);
std::string Fasta_Description(const std::string& record, const Gene_Report& gene);
// One row per shift of the gene; posterior written when the gene carries
// them, evidence columns when it carries those.
void Append_Shift_Rows(std::string& out, const Assembly_Record& record, const Gene_Report& gene);
// One row of the frameshift table: gene "." when none, posterior "." when
// not computed, evidence columns (tab-separated) appended when not empty.
void Append_Shift_Row(std::string& out, const Assembly_Record& record, const Shift_Site& shift, const std::string& gene,
                      const char* posterior, const std::string& evidence);

// The record with every predicted shift corrected (positions ascending).
void Append_Corrected_Record(std::string& out, const Assembly_Record& record, std::vector<Shift_Site> shifts);
