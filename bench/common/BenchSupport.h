#pragma once
// What the phone book benchmarks share: a clock, the report line, a dialog holding a report-view
// list as the main dialog holds its own, and books made as kpbtool makes them.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Milliseconds from the performance counter.
double Now();
// Times body once a run.
std::vector<double> Measure(int runs, const std::function<void()>& body);
// One line: the mean, fastest and slowest of the runs.
void Report(const char* what, const std::vector<double>& runs);

// Readies the list view classes and loads the English text library of the build (..\out); false
// with a line on standard output when the library is missing.
bool StartEnglishUi();

// A visible dialog with one report-view list of the id, at the main list's place.
HWND MakeListHost(int listId);

// Makes a book of the format ("kpb2", "kpb" or "pb") at path holding the listing (kpbtool's text
// form); false with a line on standard error when it cannot.
bool MakeBook(const std::wstring& path, const std::string& listing, const char* format = "kpb2");

// A full current book's listing: entries named like "Jürgen Müller 9" with fax, organization,
// mailbox, phone and e-mail, then groups of ten members each.
std::string FullBookListing(int entries, int groups);

// One group line of a listing made by FullBookListing: the group holds the entries numbered
// first .. first + members - 1.
std::string GroupLine(const std::string& name, int first, int members);

// The folder of the running program, with its trailing backslash.
std::wstring ProgramDirectory();

// How many times the book was written (kpbtool::CountWrites).
uint64_t BookWrites(const std::wstring& path);

}  // namespace bench
