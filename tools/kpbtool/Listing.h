#pragma once
#include <string>
#include <vector>

#include "BookFormat.h"
#include "BookImage.h"

// The text form of a book, one record per line, UTF-8, fields separated by tabs:
//   E <name> <fax> [<extra 0> <extra 1> <extra 2> <extra 3> <extra 4>]
//   G <name> [<member name> <member fax>]...
// Extra 0 is the organization, 2 the mailbox, 3 the phone number, 4 the e-mail address.
// "\t", "\n" and "\\" stand for a tab, a line break and a backslash. Lines starting with '#'
// and empty lines are ignored. A group lists its members by name and fax number; they must
// appear above it.
namespace kpbtool {

// Builds the book content; false with a message naming the line when the listing is not valid.
bool ParseListing(const std::string& utf8, const kpbdb::FormatInfo& format, kpbdb::BookImage& image,
                  std::wstring& error);
// Makes a book of the format ("kpb2", "kpb" or "pb") holding the listing at path, as the engine
// makes new books: written beside it and moved over it in one step. False with a message when the
// listing is not valid or the book cannot be written.
bool CreateBook(const wchar_t* path, const char* formatName, const std::string& utf8, std::wstring& error);
// Reads the book at path as another program would (shared lock, every check of an open) and
// gives two comment lines on its format and content, then its listing. False with a message when
// the book cannot be opened or read.
bool DumpBook(const wchar_t* path, std::string& utf8, std::wstring& error);
// How many times the book at path was written: the generation of its header slot in force (a book
// is made at 1, and every whole image written adds 1) and the records of its journal (every other
// write adds one). The count holds as long as no whole image took the place of a journal that had
// records. 0 when the book cannot be read.
uint64_t CountWrites(const wchar_t* path);
// The listing of a book, entries first, each group with its members.
std::string FormatListing(const kpbdb::BookImage& image, const kpbdb::FormatInfo& format);

}  // namespace kpbtool
