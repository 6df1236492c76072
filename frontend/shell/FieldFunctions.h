#pragma once
// The text field functions: instrument replies, configuration lines, remote
// commands and program lines are cut into fields by a one-character
// delimiter with these, in place on fixed character buffers.
//
// Every string is zero-terminated. output must hold limit + 1 characters
// (limit characters and the terminator); nothing is ever written past that.
// input and output must be different buffers. n counts from 1. Results: 0
// success, 1 failure; failures are explained with PlainMessage as each
// function says. A null input counts as empty; a null output or a negative
// limit fails at once and writes nothing.

namespace calvex {

// The field that ends at the n-th delimiter. On success everything up to
// and including that delimiter is removed from input, so repeated calls
// with n = 1 consume the input field by field. When the input ends first
// the output holds the last, unterminated field, the input is unchanged,
// and "Delimeter Not Found: PtDaSlp" is shown if report is set. A field
// longer than limit shows "Parsing Error: PtDaSlp". An empty input gives an
// empty output and 1, silently.
int PtDaSlp(char* input, char* output, char delimiter, int n, int limit, bool report);

// PtDaSlp that always reports a missing delimiter ("... PtDaS").
int PtDaS(char* input, char* output, char delimiter, int n, int limit);

// PtDaSlp that leaves the input as it is ("... PtDlp").
int PtDlp(const char* input, char* output, char delimiter, int n, int limit, bool report);

// Field n: the text between delimiter n - 1 and delimiter n. 0 as soon as
// the n-th delimiter is met; 1 when the input ends first (the output holds
// field n as far as it went). A field longer than limit is cut to limit and
// gives 1, with "Parsing Error: PtD" if report is set. Callers that want the
// last field append the delimiter to the input first.
int PtD(const char* input, char* output, char delimiter, int n, int limit, bool report);

// Everything before the n-th delimiter, earlier delimiters included; the
// input keeps the n-th delimiter as its first character. When the input
// ends first the output is the whole input, the input becomes empty and
// "Delimeter Not Found: StD" is shown. Past limit: "Parsing Error: StD",
// input unchanged.
int StD(char* input, char* output, char delimiter, int n, int limit);

// StD that leaves the input as it is ("... StDKI").
int StDKI(const char* input, char* output, char delimiter, int n, int limit);

// Deletes every occurrence of c from text in place. 9999 for an empty (or
// null) text, 0 otherwise.
int RemoveChar(char* text, char c);

// Turns the letters a to z into A to Z in place; nothing else changes.
void UpperCase(char* text);

}  // namespace calvex
