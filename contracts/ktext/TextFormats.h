#pragma once
#include <windows.h>
#include <cstddef>
#include <type_traits>
#include <utility>
#include "CKString.h"
#include "ResourceLoader.h"
#include "TextResourceLoader.h"
#include "ktext/TextIds.h"

// The texts of the text library that take arguments, and the one way to format them.
//
// Each formatted text has an argument signature, one letter per printf conversion in the order the
// text uses them: 's' a text (%s, a wide text under the Windows printf rules), 'u' an unsigned number
// (%u), 'd' a signed number (%d). The tests check every language's texts against this table, and
// FormatText checks the caller's arguments against it when it compiles, so code and texts cannot
// disagree. A text that is not in the table takes no arguments and never holds a "%".
// Numbers must have the letter's signedness and at most 32 bits: pass 2500u, or cast a size_t.

struct TextFormatEntry {
    UINT id;
    const char* signature;
};

// clang-format off
inline constexpr TextFormatEntry TextFormats[] = {
    {TextId::OpenFailureMessage, "s"},
    {TextId::GroupExistsMessage, "s"},
    {TextId::EntryExistsMessage, "ss"},
    {TextId::PhoneBookFullMessage, "u"},
    {TextId::DeleteSeveralQuestion, "u"},
    {TextId::DeleteGroupQuestion, "s"},
    {TextId::DeleteEntryQuestion, "ss"},
    {TextId::AboutCopyright, "s"},
    {TextId::EmailQuestion, "s"},
    {TextId::ImportSummary, "uu"},
    {TextId::ImportInvalid, "uu"},
    {TextId::ImportInvalidBesideDuplicates, "uu"},
    {TextId::ImportDuplicates, "uu"},
    {TextId::ImportFullSeveral, "uu"},
    {TextId::ExportCharactersReplaced, "u"},
    {TextId::ImportNotStored, "uu"},
    {TextId::ImportRecordTooLong, "u"},
    {TextId::ImportTooManyColumns, "u"},
    {TextId::ImportSeveralFaxNumbers, "uu"},
    {TextId::ImportWithoutFax, "us"},
    {TextId::ImportWithoutFaxUnnamed, "u"},
    {TextId::ImportMoreNames, "u"},
    {TextId::ImportValuesLeftOut, "u"},
    {TextId::ImportGroupsNotMade, "u"},
    {TextId::ImportContactsSummary, "uuu"},
    {TextId::ImportPreviewCards, "uu"},
    {TextId::ImportPreviewNoCardWithFax, "u"},
    {TextId::VCardLineTooLong, "u"},
    {TextId::VCardCardTooLarge, "uu"},
    {TextId::ImportPreviewNoFax, "s"},
    {TextId::ImportPreviewMoreFaxes, "u"},
    {TextId::RolePhoneLabel, "u"},
    {TextId::RolePhoneValue, "u"},
    {TextId::RoleEmailLabel, "u"},
    {TextId::RoleEmailValue, "u"},
    {TextId::CloudSuccessCaption, "s"},
    {TextId::CloudSuccessMessage, "ss"},
    {TextId::CloudExplainedFailure, "ss"},
    {TextId::CloudCodedFailure, "ss"},
    {TextId::CloudUnexpectedFailureCode, "s"},
    {TextId::FailureWhere, "s"},
    {TextId::FailureSource, "su"},
    {TextId::FailureOperations, "s"},
    {TextId::UndeliveredRecord, "ssss"},
    {TextId::UndeliveredLine, "ssss"},
    {TextId::UndeliveredTicketUnreadable, "s"},
    {TextId::SentAgainRecord, "sss"},
    {TextId::SentAgainLine, "sss"},
    {TextId::LogNotWritten, "ss"},
    {TextId::LogNotMade, "s"},
    {TextId::LogNotTrusted, "ss"},
    {TextId::LogSetAside, "sss"},
    {TextId::LogNotSetAside, "sss"},
    {TextId::LogOwnerNotTrusted, "s"},
    {TextId::LogOthersMayWrite, "s"},
    {TextId::LogOthersMayDelete, "s"},
    {TextId::LogOthersMayTakeOver, "s"},
    {TextId::LogPermissionsUnreadable, "s"},
    {TextId::ConversionFailed, "s"},
    {TextId::ConversionEntryNotCopied, "s"},
    {TextId::ConversionGroupNotCopied, "s"},
    {TextId::ConversionValueTooLong, "s"},
    {TextId::ConversionRecordNotRead, "s"},
    {TextId::ConversionNotCreated, "s"},
    {TextId::ConversionPartDeleted, "s"},
    {TextId::ConversionPartKept, "s"},
    {TextId::NewBookIsOpenBook, "s"},
    {TextId::NewBookNotCreated, "s"},
    {TextId::BookChangesNotWritten, "s"},
    {TextId::ImportCancelled, "u"},
    {TextId::GroupMembersNotSaved, "su"},
    {TextId::CopyToBookIncomplete, "uus"},
    {TextId::ReloadFailed, "s"},
};
// clang-format on

// The argument signature of a text, or nullptr when the text is not a format.
constexpr const char* TextArgumentSignature(UINT id) {
    for (const TextFormatEntry& entry : TextFormats) {
        if (entry.id == id) {
            return entry.signature;
        }
    }
    return nullptr;
}

namespace TextFormatDetail {

template <typename T>
using Bare = std::remove_cvref_t<T>;

template <typename T>
inline constexpr bool IsCharacterType =
    std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
    std::is_same_v<T, unsigned char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// 's': a CKString or a wide C string (a string literal decays to one).
template <typename T>
inline constexpr bool IsTextArgument =
    std::is_same_v<Bare<T>, CKString> || std::is_same_v<std::decay_t<T>, const wchar_t*> ||
    std::is_same_v<std::decay_t<T>, wchar_t*>;

// 'u' and 'd': integers that fit the 32 bits %u and %d read; characters and bool are refused.
template <typename T>
inline constexpr bool IsUnsignedArgument = std::is_integral_v<Bare<T>> && !IsCharacterType<Bare<T>> &&
                                           std::is_unsigned_v<Bare<T>> && sizeof(Bare<T>) <= 4;

template <typename T>
inline constexpr bool IsSignedArgument = std::is_integral_v<Bare<T>> && !IsCharacterType<Bare<T>> &&
                                         std::is_signed_v<Bare<T>> && sizeof(Bare<T>) <= 4;

template <typename T>
constexpr bool ArgumentFits(char kind) {
    switch (kind) {
        case 's':
            return IsTextArgument<T>;
        case 'u':
            return IsUnsignedArgument<T>;
        case 'd':
            return IsSignedArgument<T>;
        default:
            return false;
    }
}

constexpr std::size_t SignatureLength(const char* signature) {
    std::size_t length = 0;
    while (signature[length] != '\0') {
        ++length;
    }
    return length;
}

template <UINT Id, typename... Args, std::size_t... Index>
constexpr bool ArgumentsFit(std::index_sequence<Index...>) {
    constexpr const char* signature = TextArgumentSignature(Id);
    return (ArgumentFits<Args>(signature[Index]) && ...);
}

template <UINT Id, typename... Args>
constexpr bool Matches() {
    constexpr const char* signature = TextArgumentSignature(Id);
    if constexpr (signature == nullptr) {
        return false;
    } else if constexpr (SignatureLength(signature) != sizeof...(Args)) {
        return false;
    } else {
        return ArgumentsFit<Id, Args...>(std::index_sequence_for<Args...>{});
    }
}

// What goes through the "..." of CKString::Format: wide pointers and 32-bit numbers only.
template <typename T>
auto Pass(T&& value) {
    if constexpr (std::is_same_v<Bare<T>, CKString>) {
        return value.GetString();
    } else if constexpr (IsTextArgument<T>) {
        const wchar_t* text = value;
        return text != nullptr ? text : L"";
    } else if constexpr (IsUnsignedArgument<T>) {
        return static_cast<unsigned int>(value);
    } else {
        return static_cast<int>(value);
    }
}

template <typename... Args>
inline constexpr bool StartsWithLoader = false;
template <typename First, typename... Rest>
inline constexpr bool StartsWithLoader<First, Rest...> = std::is_base_of_v<ResourceLoader, Bare<First>>;

template <typename... Args>
CKString Format(const CKString& text, Args&&... args) {
    CKString result;
    result.Format(text.GetString(), Pass(args)...);
    return result;
}

}  // namespace TextFormatDetail

// True when text Id is a format whose signature takes exactly these argument types, in this order.
template <UINT Id, typename... Args>
concept TextArgumentsMatch = TextFormatDetail::Matches<Id, Args...>();

// Text Id of the process-wide text library, formatted with the arguments.
template <UINT Id, typename... Args>
CKString FormatText(Args&&... args) requires(!TextFormatDetail::StartsWithLoader<Args...>) {
    static_assert(TextArgumentSignature(Id) != nullptr, "this text takes no arguments; load it instead");
    static_assert(TextArgumentsMatch<Id, Args...>,
                  "the arguments do not match the text's signature in TextFormats (count, order or types)");
    return TextFormatDetail::Format(TextResourceLoader::LoadStringW(Id), std::forward<Args>(args)...);
}

// The same from a text library of its own (the phone book program's ResourceLoader).
template <UINT Id, typename... Args>
CKString FormatText(const ResourceLoader& loader, Args&&... args) {
    static_assert(TextArgumentSignature(Id) != nullptr, "this text takes no arguments; load it instead");
    static_assert(TextArgumentsMatch<Id, Args...>,
                  "the arguments do not match the text's signature in TextFormats (count, order or types)");
    return TextFormatDetail::Format(loader.LoadStringW(Id), std::forward<Args>(args)...);
}
