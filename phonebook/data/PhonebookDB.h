#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CKString.h"
#include "EngineRecord.h"
#include "EntryList.h"
#include "EntryRef.h"
#include "OperatingSystem.h"
#include "kpbdb/EngineEntryPoints.h"
#include "kpbdb/KpbdbTypes.h"

// The eleven entry points of one form of the engine, in slot order.
struct EngineFunctions {
    FARPROC slot[kEngineSlotCount];

    template <typename Fn>
    Fn Get(EngineSlot index) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(slot[index]));
    }
};

// One search token buffer per form: 31 characters (wide) or 31 bytes (narrow) and a NUL.
struct WideSearchToken {
    wchar_t text[kSearchTokenUnits];
};
struct NarrowSearchToken {
    char text[kSearchTokenUnits];
};

// Binds the storage engine kpbdb.dll: loads it from the program's folder, keeps both function
// tables and the handle areas of the open book, chooses per book the wide or the narrow form,
// converts between engine records and PhonebookEntry, and shows the engine's failures to the user.
// Used on the user-interface thread only.
class PhonebookDB {
public:
    // List index and removed flag of one item handed to DeleteEntries.
    using DeletionResult = std::pair<int32_t, bool>;

    explicit PhonebookDB(HWND owner);
    ~PhonebookDB();
    PhonebookDB(const PhonebookDB&) = delete;
    PhonebookDB& operator=(const PhonebookDB&) = delete;

    // --- Engine ---
    // Looks for the engine file once; a positive answer is kept.
    bool CheckEngineFile();
    bool EnsureEngine();
    bool IsEngineLoaded() const { return m_engineLoaded; }
    bool HasWideTable() const { return m_wideAvailable; }
    bool HasNarrowTable() const { return m_narrowAvailable; }
    const CKString& EnginePath() const { return m_enginePath; }

    // --- Books ---
    // Callers set the use-wide and version-2.2 flags first (PrepareOpen) so each open tries the
    // wide form first. Reports a failure itself.
    bool Open(const CKString& path, int depth, bool readOnlyRequest);
    // Opens the book read-write and never read-only instead: for a book that is to be written
    // (the target of a copy). No message: the engine's answer is OpenResult().
    bool OpenForWriting(const CKString& path);
    // The engine's answer to the last open that failed (0 after a successful one).
    int32_t OpenResult() const { return m_openResult; }
    // 0 when the open book can be read now, else the engine's answer (a reload that found
    // nothing tells an empty book from one that can no longer be read by it).
    int ReadableResult();
    // The text that says why the engine refused, for one of its results.
    static CKString FailureReason(int32_t result);
    // The open book could not be read again: which book and why.
    void ShowReadFailure(int32_t result) const;
    // A copy into another book ended early: how many of the entries arrived there, and why the
    // rest did not (a warning box owned by the owner window).
    void ShowCopyFailure(unsigned copied, unsigned total, const CKString& target, int32_t result) const;
    // A new current-format book, opened read-write in the wide form. No message.
    bool Create(const CKString& path);
    // Closes the open book; the current path stays.
    void Close();
    void PrepareOpen() {
        m_useWide = true;
        m_version22 = true;
    }
    bool IsBookOpen() const;  // the book of the form in use is open
    const CKString& CurrentPath() const { return m_currentPath; }
    void SetCurrentPath(const CKString& path) { m_currentPath = path; }
    bool IsReadOnly() const { return m_readOnly; }
    bool UseWide() const { return m_useWide; }
    void SetUseWide(bool wide) { m_useWide = wide; }
    bool IsVersion22() const { return m_version22; }
    void SetVersion22(bool version22) { m_version22 = version22; }
    int Capacity() const { return m_capacity; }
    HWND Owner() const { return m_owner; }
    void SetOwner(HWND owner) { m_owner = owner; }
    bool IsRightToLeft() const { return m_rightToLeft; }
    const WideBookHandle& WideHandle() const { return m_wideHandle; }
    const NarrowBookHandle& NarrowHandle() const { return m_narrowHandle; }

    // --- Records ---
    // A reset record of the form in use, sized from the open book.
    std::unique_ptr<EngineRecord> NewRecord() const;
    // The matching records of the open book (entries, and groups when asked), at most
    // capacity + 1 of them.
    void LoadAll(EntryList& list, bool includeGroups);
    // -1 when the engine is not loaded, else the engine's result.
    int GetRecord(EngineRecord& record, const CKString& name, const CKString& number, uint16_t id);
    int RemoveRecord(uint16_t id);
    void ToEntry(const EngineRecord& record, EntryList& list) const;
    static EntryRef MakeEntry(const EngineRecord& record);
    // Fills a reset record from the entry, with every text cut to what the form stores.
    static void FromEntry(const PhonebookEntry& entry, EngineRecord& record);
    // The part of FromEntry that a list shows: id, kind, name and fax number, cut the same way.
    static void ListFieldsFromEntry(const PhonebookEntry& entry, EngineRecord& record);

    // --- Search ---
    // Rebuilds the search tokens of the form in use from a search text.
    void ApplySearch(const CKString& text);
    // What FindFirstOrNext2 gets for the form in use.
    SearchCriteria CurrentCriteria() const;

    // --- Deletion with confirmation ---
    // Removes the entries (asking first); marks each removed one in results, which pairs with
    // entries in order. Empties the entry list.
    void DeleteEntries(EntryList& entries, std::vector<DeletionResult>& results);

    // --- Record and group operations ---
    // The engine's AddEntry; with showMessages the messages for 18 (exists) and 16 (full).
    int AddRecord(EngineRecord& record, bool showMessages);
    // The message AddRecord shows for 18 (exists) or 16 (full) about record; nothing for others.
    // For callers that collect refusals and show them once no batch holds the book.
    void ShowAddRefusal(const EngineRecord& record, int result);
    // The engine's ModifyEntry, with the message for 18.
    void ModifyRecord(uint16_t id, EngineRecord& record, int32_t& result);
    void NewScratchRecord();
    EngineRecord* ScratchRecord();  // of the form in use; null until made
    // The scratch record of the form in use, made when there is none (or when the open book
    // sizes records differently from the one it was made for), else reset.
    EngineRecord& ResetScratchRecord();
    // Frees the scratch records (of both forms); the next group operation makes a new one.
    void ReleaseScratchRecords();
    bool ReadById(uint16_t id);
    void ListGroupMembers(EntryList& list);
    bool AddToGroupByNameAndNumber(uint16_t groupId, const CKString& name, const CKString& number);
    int AddMember(uint16_t groupId, uint16_t entryId);
    int RemoveMember(uint16_t groupId, uint16_t entryId);
    std::vector<uint16_t> CurrentGroupMemberIds() const;
    bool AddMembers(uint16_t groupId, const EntryList& list);
    // An empty name is replaced by an invented one ("New Group" and a number). resultOut, when
    // given, gets the engine's answer to the last add (the scratch record holds that group).
    bool CreateGroup(CKString& name, uint16_t* idOut, bool showMessages, int* resultOut = nullptr);
    // Renames the scratch record's group; a taken name is shown unless showMessages is false.
    bool RenameGroup(const CKString& newName, bool showMessages = true, int* resultOut = nullptr);
    // The message RenameGroup shows for a taken name.
    void ShowGroupNameTaken(const CKString& newName);
    bool CheckCapacity(int count, bool showMessage);

    // --- Batches ---
    // Starts a batch on the open book when the engine offers batches: the changes made until
    // the matching EndBatch are written in one step. False when none started (an engine
    // without batches, a read-only or busy book): the changes then write one by one. A batch
    // holds the book's write lock, so nothing may wait for the user inside one.
    bool BeginBatch();
    // Ends the batch begun last and writes its changes (commit) or drops them. A failed write
    // is shown to the user when asked; 0 on success, else the engine's result.
    int EndBatch(bool commit, bool showFailure = true);
    bool HasBatches() const { return (m_useWide ? m_wideBatch : m_narrowBatch)[kSlotBeginBatch] != nullptr; }

    // --- Conversion ---
    // Copies the old book named by the current path into a new current-format book under the
    // converted name (every entry, group and membership, each field whole). False when the old
    // book does not qualify, the user keeps an existing file of that name, or a copy fails; a
    // failed conversion removes what it created and says so. No book is left open; once the
    // old book qualified, the current path is the converted name.
    bool ConvertToCurrentFormat();
    // The converted book's name: the file name's extension replaced by "kpb2" (added when the
    // file name has none); folders are never touched.
    static CKString ConvertedBookName(const CKString& oldPath);
    // Both names lead to the same file (the same file on the same volume when both exist,
    // else the same full path, case ignored).
    static bool IsSameFile(const CKString& a, const CKString& b);

private:
    const EngineFunctions& Table() const { return m_useWide ? *m_wideTable : *m_narrowTable; }
    bool FormAvailable() const { return m_useWide ? m_wideTable != nullptr : m_narrowTable != nullptr; }
    std::unique_ptr<EngineFunctions> BuildTable(const char* const names[kEngineSlotCount]) const;
    void CloseWideFile();
    void CloseNarrowFile();
    enum class OpenMode { ReadOnly, WritableOrReadOnly, WritableOnly };
    bool OpenBook(const CKString& path, int depth, OpenMode mode);
    static bool RetryReadOnly(OpenMode mode, int32_t result);
    // Closes what the failed open left, shows the failure with its reason (unless the caller
    // reports it) and returns false.
    bool FailOpen(const CKString& path, int32_t result);
    void SetCapacityFromVersion(uint8_t versionA, uint8_t versionB);
    std::unique_ptr<EngineRecord>& ScratchSlot() { return m_useWide ? m_wideScratch : m_narrowScratch; }
    const std::unique_ptr<EngineRecord>& ScratchSlot() const {
        return m_useWide ? m_wideScratch : m_narrowScratch;
    }
    int ExtraFieldCount() const;
    INT_PTR ShowMessageDialog();
    int WarningBox(const CKString& text, const CKString& caption, UINT buttons, HWND owner) const;
    void ShowExistsMessage(const EngineRecord& record, bool withDialog);
    void ShowFullMessage(bool fallback);
    // Conversion: copies the listed records of the source into this (new) book, every field
    // whole; false with the reason when one cannot be copied.
    bool CopyRecords(PhonebookDB& source, const EntryList& records, CKString& reason);
    void ShowConversionFailure(const CKString& oldPath, const CKString& reason);

    std::unique_ptr<EngineRecord> m_narrowScratch;
    std::unique_ptr<EngineRecord> m_wideScratch;
    CKString m_messageText;
    CKString m_captionText;
    CKString m_buttonText;
    bool m_readOnly = true;
    int32_t m_openResult = 0;
    bool m_reportOpenFailure = true;
    NarrowBookHandle m_narrowHandle{};
    WideBookHandle m_wideHandle{};
    CKString m_currentPath;
    bool m_lastEngineResult = false;
    bool m_engineLoaded = false;
    bool m_engineFilePresent = false;
    HWND m_owner;
    std::unique_ptr<EngineFunctions> m_narrowTable;
    std::unique_ptr<EngineFunctions> m_wideTable;
    std::vector<CountedRef<NarrowSearchToken>> m_narrowCriteria;
    std::vector<CountedRef<WideSearchToken>> m_wideCriteria;
    CKString m_enginePath;
    OperatingSystem m_os;
    HMODULE m_engine = nullptr;
    bool m_useWide = true;
    bool m_wideAvailable = false;
    bool m_version22 = true;
    int m_capacity = 0;
    bool m_narrowAvailable = false;
    bool m_rightToLeft;
    // The optional batch entry points of each form; null when the engine lacks them.
    std::array<FARPROC, kEngineBatchSlotCount> m_wideBatch{};
    std::array<FARPROC, kEngineBatchSlotCount> m_narrowBatch{};
};
