// --help and --version, the two long options every program answers.
#pragma once

// "--help" or "--version" when one stands where getopt, reading
// short_options, would see an option (not as the value of an option, not
// after "--"); the first one wins. Null otherwise.
const char* Help_Or_Version(int argc, char** argv, const char* short_options);

// Answers --help with help_text and --version with the program's version line,
// both on standard output, and exits with status 0 (1 when standard output
// cannot be written). Returns when neither is asked for.
void Answer_Help_Or_Version(int argc, char** argv, const char* short_options, const char* program,
                            const char* help_text);

// The version line, "PROGRAM 1.1.0".
void Print_Version(const char* program);
