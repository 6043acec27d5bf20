#pragma once
#include <windows.h>

#include <cstdint>

#include "CKString.h"
#include "EntryList.h"
#include "PhonebookDB.h"

class ListViewUIControl;

// The phone book model every window works through. It owns the engine binding and connects it
// with up to two lists: the main list showing the open book, and a second list that the group
// dialogs attach for a group's members. List items carry the name and fax number in their
// columns and the engine id in their item data; every other field is read from the engine on
// demand. Used on the user-interface thread only.
class CPhonebook {
public:
    static constexpr uint16_t kNoIndex = 0xFFFF;
    static constexpr int kSortableColumns = 6;

    explicit CPhonebook(HWND owner);
    ~CPhonebook();
    CPhonebook(const CPhonebook&) = delete;
    CPhonebook& operator=(const CPhonebook&) = delete;

    PhonebookDB& DB() { return m_db; }
    const PhonebookDB& DB() const { return m_db; }
    const CKString& AllowedFaxChars() const { return m_allowedFaxChars; }
    const CKString& AllowedMailboxChars() const { return m_allowedMailboxChars; }

    // --- Lists ---
    void AttachMainList(ListViewUIControl* list);
    void AttachSecondList(ListViewUIControl* list);  // null detaches it
    // Makes the list the main list again after a dialog borrowed that place, keeping its items
    // and columns (AttachMainList empties it); the current list is not changed.
    void RestoreMainList(ListViewUIControl* list) { m_mainList = list; }
    ListViewUIControl* MainList() const { return m_mainList; }
    ListViewUIControl* SecondList() const { return m_secondList; }
    // 1 = the main list, 0 = the second list.
    void SetCurrentList(int selector) { m_currentList = selector; }
    int CurrentListSelector() const { return m_currentList; }
    ListViewUIControl* CurrentList() const;
    void SetupColumns(ListViewUIControl& list);

    // --- Book ---
    void CloseBook();
    // Converts the old book to the current format and opens the converted book read-write.
    bool ConvertBook(const CKString& oldPath);
    bool IsOpen() const;
    const CKString& SearchText() const { return m_searchText; }
    void SetSearchText(const CKString& text);
    void Reload(bool includeGroups);
    void Refill(bool mainList);
    const EntryList& WorkingList() const { return m_workingList; }
    EntryList& WorkingList() { return m_workingList; }

    // --- Items of the current list ---
    // The new index, or kNoIndex when the record is not listed.
    int InsertRecord(EngineRecord& record, bool update);
    void UpdateItemTexts(int index, EngineRecord& record, bool update);
    // 0 on success, 1 for a blank name (nothing is called), else the engine's result.
    int AddEntry(const CKString& name, const CKString& faxNumber, const CKString& organization,
                 const CKString& phoneNumber, const CKString& emailAddress, const CKString& mailbox,
                 bool showMessages, bool insert);
    bool ModifySelected(const CKString& name, const CKString& faxNumber, const CKString& organization,
                        const CKString& phoneNumber, const CKString& emailAddress, const CKString& mailbox);
    bool MatchesItem(int index, const CKString& name, const CKString& faxNumber, const CKString& organization,
                     const CKString& phoneNumber, const CKString& emailAddress, const CKString& mailbox);
    void DeleteSelected();
    void CopySelectedTo(const CKString& currentPath, const CKString& targetPath);
    bool ReadGroupAt(int index);

    CKString GetItemField(int index, int field);
    CKString GetItemName(int index);
    CKString GetItemFax(int index) { return GetItemField(index, 1); }
    CKString GetItemOrganization(int index) { return GetItemField(index, 2); }
    CKString GetItemPhone(int index) { return GetItemField(index, 3); }
    CKString GetItemEmail(int index) { return GetItemField(index, 4); }
    CKString GetItemMailbox(int index) { return GetItemField(index, 5); }
    bool IsEntryItem(int index) const;
    int GetRecordForItem(EngineRecord& record, int index);

    int SelectedIndex() const;  // the one selected item, else -1
    int SelectedCount() const;
    int ItemCount() const;
    void SelectItem(int index);
    void SortByColumn(int column);
    // The current list was just filled in the order SortByColumn(column) would give it: the
    // column's next sort goes the other way, as after that call, without reading the list again.
    void NoteSortedByColumn(int column);
    static int CopyAllItems(ListViewUIControl& source, ListViewUIControl& destination);
    static bool ContainsId(uint16_t id, const ListViewUIControl& list);

private:
    // Fills a reset record of the form in use from the six texts of the entry dialog.
    void FillFromTexts(EngineRecord& record, const CKString& name, const CKString& faxNumber,
                       const CKString& organization, const CKString& phoneNumber,
                       const CKString& emailAddress, const CKString& mailbox) const;
    bool IsFaxNumberAllowed(const CKString& faxNumber) const;
    // InsertRecord into a list already known to have columns.
    int AppendRecord(ListViewUIControl& list, EngineRecord& record, bool update);
    uint8_t& SortToggle(int column);

    PhonebookDB m_db;
    ListViewUIControl* m_mainList = nullptr;
    ListViewUIControl* m_secondList = nullptr;
    int m_currentList = 1;
    CKString m_searchText;
    CKString m_allowedFaxChars;
    CKString m_allowedMailboxChars;
    // Sort toggles: the second list's six columns, then the main list's; 1 = next sort descending.
    uint8_t m_sortToggles[2 * kSortableColumns] = {};
    EntryList m_workingList;
};
