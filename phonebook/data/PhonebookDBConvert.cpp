// Conversion of an old book (".kpb", ".pb") into a new current-format book beside it.
#include <map>

#include "PhonebookDB.h"
#include "UniqueHandle.h"
#include "WriteBatch.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

constexpr wchar_t kCurrentExtension[] = L"kpb2";

bool FileExists(const CKString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CKString PhonebookDB::ConvertedBookName(const CKString& oldPath) {
    // The file name starts after the last folder separator (or a drive's colon).
    int nameStart = 0;
    for (int i = 0; i < oldPath.GetLength(); ++i) {
        const wchar_t c = oldPath.GetAt(i);
        if (c == L'\\' || c == L'/' || c == L':') nameStart = i + 1;
    }
    const int dot = oldPath.ReverseFind(L'.');
    if (dot >= nameStart) return oldPath.Left(dot + 1) + kCurrentExtension;
    return oldPath + L"." + kCurrentExtension;
}

bool PhonebookDB::IsSameFile(const CKString& a, const CKString& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    auto identify = [](const CKString& path, BY_HANDLE_FILE_INFORMATION& info) {
        UniqueFile file(CreateFileW(path.GetString(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file && GetFileInformationByHandle(file.get(), &info);
    };
    BY_HANDLE_FILE_INFORMATION infoA = {};
    BY_HANDLE_FILE_INFORMATION infoB = {};
    if (identify(a, infoA) && identify(b, infoB))
        return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
               infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
    wchar_t fullA[MAX_PATH * 2] = {};
    wchar_t fullB[MAX_PATH * 2] = {};
    if (!GetFullPathNameW(a.GetString(), MAX_PATH * 2, fullA, nullptr) ||
        !GetFullPathNameW(b.GetString(), MAX_PATH * 2, fullB, nullptr))
        return a.CompareNoCase(b.GetString()) == 0;
    return CKString(fullA).CompareNoCase(fullB) == 0;
}

bool PhonebookDB::ConvertToCurrentFormat() {
    if (m_currentPath.IsEmpty()) return false;
    const CKString oldPath = m_currentPath;

    // Only a writable old book is converted.
    PrepareOpen();
    if (!Open(oldPath, 0, false)) return false;  // the open failure has been shown
    const bool readOnly = m_readOnly;
    const bool current = m_version22;
    Close();
    if (current) return false;
    if (readOnly) {
        ShowConversionFailure(oldPath, TextResourceLoader::LoadStringW(TextId::ConversionReadOnlyBook));
        return false;
    }

    const CKString newPath = ConvertedBookName(oldPath);
    m_currentPath = newPath;
    // A book whose name already ends in "kpb2" would be converted onto itself.
    if (IsSameFile(oldPath, newPath)) return false;

    const CKString caption = TextResourceLoader::LoadStringW(TextId::ConversionCaption);
    const UINT readingOrder = m_rightToLeft ? MB_RTLREADING : 0;
    if (FileExists(newPath)) {
        if (GetFileAttributesW(newPath.GetString()) & FILE_ATTRIBUTE_READONLY) {
            MessageBoxW(nullptr, TextResourceLoader::LoadStringW(TextId::FileReadOnly).GetString(),
                        caption.GetString(), MB_OK | MB_ICONWARNING | readingOrder);
            return false;
        }
        if (MessageBoxW(nullptr, TextResourceLoader::LoadStringW(TextId::ReplaceFileQuestion).GetString(),
                        caption.GetString(), MB_OKCANCEL | MB_ICONWARNING | readingOrder) != IDOK)
            return false;
        if (!DeleteFileW(newPath.GetString())) {
            ShowConversionFailure(oldPath, FormatText<TextId::ConversionNotCreated>(newPath));
            return false;
        }
    }

    EntryList records;
    CKString reason;
    bool created = false;
    {
        PhonebookDB source(m_owner);
        source.PrepareOpen();
        // The source shows its own open failure.
        if (!source.Open(oldPath, 0, true)) return false;
        source.ApplySearch(CKString());
        source.LoadAll(records, true);
        created = Create(newPath);
        if (!created) {
            reason = FormatText<TextId::ConversionNotCreated>(newPath);
        } else {
            // The whole copy is one write of the new book.
            WriteBatch batch(*this);
            if (!CopyRecords(source, records, reason))
                batch.Discard();
            else if (batch.Commit(false) != 0)
                reason = FormatText<TextId::ConversionNotCreated>(newPath);
        }
    }
    Close();
    records.Clear();
    if (reason.IsEmpty()) return true;

    // Nothing half-made stays behind: a partly filled book would also keep the conversion
    // from being offered again.
    CKString text = reason;
    if (created || FileExists(newPath)) {
        text += L"\n\n";
        text += DeleteFileW(newPath.GetString()) ? FormatText<TextId::ConversionPartDeleted>(newPath)
                                                 : FormatText<TextId::ConversionPartKept>(newPath);
    }
    ShowConversionFailure(oldPath, text);
    return false;
}

bool PhonebookDB::CopyRecords(PhonebookDB& source, const EntryList& records, CKString& reason) {
    // Each record is read again from the old book by its id, so every field comes whole
    // (the listed copy holds bracketed group names and fields cut to the list's sizes).
    auto from = source.NewRecord();
    auto to = NewRecord();
    // Old entry id -> new entry id, for the groups that follow the entries.
    std::map<uint16_t, uint16_t> newIds;
    for (const EntryRef& ref : records) {
        if (!ref) continue;
        const uint16_t oldId = static_cast<uint16_t>(ref->id);
        from->Reset();
        if (source.GetRecord(*from, CKString(), CKString(), oldId) != 0) {
            reason = FormatText<TextId::ConversionRecordNotRead>(CKString(ref->name));
            return false;
        }
        const CKString name = from->Name();
        to->Reset();
        to->SetKind(from->Kind());
        // Every field whole, or the conversion stops: the new book must not lose a character.
        bool fits = name.GetLength() <= kpbdb::kMaxNameLength;
        if (fits) to->SetName(name, kpbdb::kMaxNameLength);
        if (from->IsEntry()) {
            const CKString faxNumber = from->FaxNumber();
            fits = fits && faxNumber.GetLength() <= kpbdb::kMaxFaxLength;
            if (fits) to->SetFaxNumber(faxNumber, kpbdb::kMaxFaxLength);
            for (int i = 0; fits && i < from->ExtraFieldCount(); ++i) {
                const CKString extra = from->Extra(i);
                if (extra.IsEmpty()) continue;
                fits = i < to->ExtraFieldCount() && extra.GetLength() <= kpbdb::kMaxExtraLength;
                if (fits) to->SetExtra(i, extra, kpbdb::kMaxExtraLength);
            }
            if (!fits) {
                reason = FormatText<TextId::ConversionValueTooLong>(name);
                return false;
            }
            if (AddRecord(*to, false) != 0) {
                reason = FormatText<TextId::ConversionEntryNotCopied>(name);
                return false;
            }
            newIds[oldId] = static_cast<uint16_t>(to->Id());
            continue;
        }
        // A group: its record, then its members by their new ids.
        if (!fits || AddRecord(*to, false) != 0) {
            reason = FormatText<TextId::ConversionGroupNotCopied>(name);
            return false;
        }
        const uint16_t groupId = static_cast<uint16_t>(to->Id());
        for (uint16_t member : from->MemberIds()) {
            auto found = newIds.find(member);
            if (found == newIds.end() || AddMember(groupId, found->second) != 0) {
                reason = FormatText<TextId::ConversionGroupNotCopied>(name);
                return false;
            }
        }
    }
    return true;
}

void PhonebookDB::ShowConversionFailure(const CKString& oldPath, const CKString& reason) {
    CKString text = FormatText<TextId::ConversionFailed>(oldPath);
    if (!reason.IsEmpty()) text += CKString(L"\n\n") + reason;
    MessageBeep(MB_ICONWARNING);
    WarningBox(text, TextResourceLoader::LoadStringW(TextId::ConversionCaption), MB_OK, m_owner);
}
