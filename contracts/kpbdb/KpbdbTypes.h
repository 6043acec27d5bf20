#pragma once
#include <cstdint>

// Values shared by the phone book application and the storage engine kpbdb.dll.
namespace kpbdb {

// Result codes written through the last argument of every entry point. The application
// acts on 0, 16 and 18; every other non-zero value is a plain failure to it.
enum Result : int32_t {
    kResultOk = 0,
    kResultFailed = 1,           // an I/O error while reading or writing the book
    kResultInvalidArgument = 2,  // null pointer, closed handle area, bad kind, empty name
    kResultNotFound = 3,         // no record with that id, or with that name and number
    kResultReadOnly = 4,         // a change on a book opened read-only
    kResultBadBook = 5,          // not a phone book, or a damaged one
    kResultBusy = 6,             // another process kept the book locked for too long
    kResultWrongForm = 7,   // the book is of the other text form (wide/narrow); reopen with the other set
    kResultCannotOpen = 8,  // the file cannot be opened (missing, no access, or not writable)
    kResultNewerBook = 9,   // the book needs a newer engine to be read (any open) or written
    kResultBookFull = 16,   // entries plus groups already at the book's capacity
    kResultExists = 18,     // same name and fax number (entry) or same name (group) exists
};

// Handle area signatures of an open book.
constexpr uint16_t kWideSignature = 0x5347;
constexpr uint16_t kNarrowSignature = 0xBB1A;

// Record kinds (offset 6 of a PBE).
constexpr uint8_t kKindEntry = 1;
constexpr uint8_t kKindGroup = 2;

// Id passed to GetEntry when the record is looked up by name and number.
constexpr uint16_t kNoId = 0xFFFF;
// Cursor value before the first FindFirstOrNext2 call.
constexpr uint16_t kCursorStart = 0xFFFF;

// Longest texts a record holds, in characters (wide) or bytes (narrow), without the NUL.
constexpr int kMaxNameLength = 31;
constexpr int kMaxFaxLength = 46;
constexpr int kMaxExtraLength = 59;

// Extra fields by index. Index 1 is stored but never used by the application.
constexpr int kExtraOrganization = 0;
constexpr int kExtraMailbox = 2;
constexpr int kExtraPhone = 3;
constexpr int kExtraEmail = 4;
// Every book format of this engine has this many extra fields per record.
constexpr int kExtraFieldCount = 5;

// Capacities (entries plus groups) of the book formats.
constexpr int kCapacityCurrent = 2500;  // ".kpb2", version 2.2
constexpr int kCapacityOld = 1000;      // ".kpb" and ".pb"

}  // namespace kpbdb
