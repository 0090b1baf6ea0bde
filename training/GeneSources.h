// Annotated protein-coding genes for training, from a GFF3 file or from the
// simple gene table (start, end, strand, flag, id, detail), and the checks
// that keep only clean, complete genes.
#pragma once
#include <string>
#include <vector>

#include "training/Genome.h"

struct Gene {
  int Record;    // index of the genome record that holds the gene
  int Left;      // leftmost base, 0-based
  int Right;     // rightmost base, 0-based, inclusive
  bool Reverse;  // on the complementary strand
};

// What happened to the genes of an annotation.
struct Gene_Tally {
  int Read = 0;           // gene entries found
  int Flagged = 0;        // pseudo, partial, or joined/frameshifted/multi-segment
  int Unknown_Record = 0; // on a sequence the FASTA file does not hold
  int Outside = 0;        // coordinates beyond the sequence
  int Bad_Frame = 0;      // length not a multiple of 3, or an in-frame stop
  int Used = 0;
};

// The gene table: a header line starting with '#', then tab-separated lines
// start, end (1-based, inclusive), strand, flag, id, detail. Genes lie on
// record 0. Only flag "ok" is kept. False with a one-line reason on a
// malformed file.
bool Read_Gene_Table(const char* path, const std::vector<Genome_Record>& records, std::vector<Gene>& genes,
                     Gene_Tally& tally, std::string& error);

// GFF3: CDS lines whose seqid names a record of the FASTA file. CDS lines
// that share an ID form one gene; more than one segment, pseudo=true and
// partial genes are left out.
bool Read_Gff3(const char* path, const std::vector<Genome_Record>& records, std::vector<Gene>& genes,
               Gene_Tally& tally, std::string& error);

// Keeps the genes that lie inside their record, whose length is a multiple of
// three and that hold no stop codon before their last codon; counts the rest.
void Keep_Clean_Genes(const std::vector<Genome_Record>& records, std::vector<Gene>& genes, Gene_Tally& tally,
                      bool tga_is_sense = false);

// The sense-strand digits of a gene, start codon first.
void Gene_Sense_Digits(const Genome_Record& record, const Gene& gene, std::vector<uint8_t>& sense);
