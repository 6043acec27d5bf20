#pragma once
#include <windows.h>

#include <cstdint>

#include "CKString.h"
#include "ColumnMapping.h"
#include "ContactImport.h"
#include "VCardReader.h"

class CPhonebook;

// Moves entries between the open book and vCard files (".vcf"): import reads every card through
// the contact import the files with a header line go through (the same checks, counts, groups
// and summary); export writes the entries of the main list as vCard 3.0 into a new file that
// takes the target's place only once it is whole.
class VCardTransfer {
public:
    // What the import dialog shows of a file before anything is written.
    struct Preview {
        bool read = false;      // the file was read to its end
        CKString problem;       // why it cannot be imported, when it cannot
        uint32_t cards = 0;     // cards of contacts and of groups
        uint32_t entries = 0;   // entries the import would make (one for each fax number)
        bool groups = false;    // a card names groups, or is a group
        bool haveFirst = false;
        ColumnMapping::Contact first;  // the first contact with a fax number, as it would be stored
    };

    // A file to read as vCard: a ".vcf" name, or a file that begins with BEGIN:VCARD.
    static bool IsVCard(const CKString& path, HANDLE file);
    // Reads the whole file without writing anything.
    static Preview Inspect(const CKString& path);
    // Adds the cards of the file to the book through the import, in one write of the book; group
    // cards become groups of the members the file holds. A refused file (refusal says why) adds
    // nothing.
    static ContactImport::End Import(ContactImport& import, HWND owner, HANDLE file, CKString& refusal);
    // Writes the entries of the model's main list, with the groups each is in. False with the
    // system's error when the file could not be written whole (the target is then as it was).
    static bool Export(CPhonebook& model, const CKString& path, DWORD& error);

    // Why the reader stopped, in words; empty for a card or the end.
    static CKString ReadProblem(VCardReader::Result result);
};
