#pragma once
#include <windows.h>

// Ids of the texts of the text library ktext.dll (one library per language, same ids in each).
// Texts that take arguments are listed with their argument signatures in TextFormats.h;
// code formats them only through FormatText there.
namespace TextId {

// --- Shared by several windows ---
// Close button of the main dialog and the button of the message dialog.
inline constexpr UINT CloseButton = 2995;
// OK button of the entry, group, add-members and import/export dialogs.
inline constexpr UINT OkButton = 3705;
// Cancel button of the same dialogs.
inline constexpr UINT CancelButton = 2433;
// Help buttons' text and tooltip; caption of the no-internet warning.
inline constexpr UINT Help = 1312;
// Title of the name column of every phone book list.
inline constexpr UINT NameColumnTitle = 3801;
// Title of the fax number column of every phone book list.
inline constexpr UINT FaxNumberColumnTitle = 3655;
// Shown in the name, fax number and group name fields while they are empty.
inline constexpr UINT RequiredFieldPlaceholder = 1785;
// Caption when a required name or fax number is missing.
inline constexpr UINT MissingValueCaption = 3864;
// New entry button tooltip; entry dialog caption in add mode.
inline constexpr UINT NewEntry = 149;
// New group button tooltip; group dialog caption in add mode; base of invented group names.
inline constexpr UINT NewGroup = 582;
// Tooltip of the edit button and of the group dialog's view button.
inline constexpr UINT OpenSelectedTooltip = 391;
// Window text of the group dialog's view button; tooltip of the add-members view buttons.
inline constexpr UINT ViewEntry = 4346;
// Tooltip of the add-to-personal-book button; entry dialog check box.
inline constexpr UINT AddToPersonalPhoneBook = 3469;
// Remove button of the group and add-members dialogs (text and tooltip).
inline constexpr UINT RemoveMembers = 3435;
// File dialog filter description for all files.
inline constexpr UINT AllFilesFilter = 3682;
// An existing target file is read-only (conversion, export).
inline constexpr UINT FileReadOnly = 1004;
// An existing target file would be replaced (conversion, export).
inline constexpr UINT ReplaceFileQuestion = 938;

// --- Phone book storage: open failure, duplicates, full book ---
// Caption of the open-failure message.
inline constexpr UINT OpenFailureCaption = 2155;
// Open-failure message. Arguments "s": the path of the book.
inline constexpr UINT OpenFailureMessage = 2462;
// Caption when a group name is taken.
inline constexpr UINT GroupExistsCaption = 3457;
// Caption when an entry exists (current books).
inline constexpr UINT EntryExistsCaption = 3148;
// Caption when an entry exists (books of the oldest format).
inline constexpr UINT EntryExistsCaptionOldBook = 3614;
// A group name is taken. Arguments "s": the group name.
inline constexpr UINT GroupExistsMessage = 1798;
// An entry exists. Arguments "ss": its name and fax number.
inline constexpr UINT EntryExistsMessage = 1872;
// Caption when the book is full.
inline constexpr UINT PhoneBookFullCaption = 3605;
// The book is full. Arguments "u": its capacity.
inline constexpr UINT PhoneBookFullMessage = 4324;

// --- Phone book model: allowed characters and deletion ---
// Characters allowed in fax numbers, in edit-filter set notation; read literally too.
inline constexpr UINT AllowedFaxCharacters = 593;
// Characters allowed in mailbox numbers, in edit-filter set notation; read literally too.
inline constexpr UINT AllowedMailboxCharacters = 2498;
// Asks before deleting several items. Arguments "u": their count.
inline constexpr UINT DeleteSeveralQuestion = 4023;
// Caption of the question above.
inline constexpr UINT DeleteSeveralCaption = 2034;
// Caption when deleting one item.
inline constexpr UINT DeleteOneCaption = 3035;
// Asks before deleting one group. Arguments "s": the group name.
inline constexpr UINT DeleteGroupQuestion = 538;
// Asks before deleting one entry. Arguments "ss": its name and fax number.
inline constexpr UINT DeleteEntryQuestion = 314;

// --- Phone book files and conversion ---
// File dialog filter description for phone books.
inline constexpr UINT PhoneBookFilesFilter = 4620;
// Title of the new-book file dialog.
inline constexpr UINT NewBookDialogTitle = 522;
// Title of the open-book file dialog.
inline constexpr UINT OpenBookDialogTitle = 515;
// Title of the save-as file dialog.
inline constexpr UINT SaveBookAsDialogTitle = 4344;
// Title of the progress window while a book is converted.
inline constexpr UINT ConversionActivityCaption = 1692;
// Caption of the conversion question and its messages.
inline constexpr UINT ConversionCaption = 3808;
// First text of the conversion question.
inline constexpr UINT ConversionQuestionHeading = 797;
// Second text of the conversion question.
inline constexpr UINT ConversionQuestionDetails = 1836;
// Yes button of the conversion question.
inline constexpr UINT YesButton = 1134;
// No button of the conversion question.
inline constexpr UINT NoButton = 1166;

// --- Start-up and main dialog ---
// Class and title of the hidden main window; registry key of the dialog size (not translated).
inline constexpr UINT WindowClassName = 3182;
// Starting text of the main search box: the wildcard, so the first search still lists everything.
inline constexpr UINT SearchBoxStartText = 4243;
// Tooltip of the delete button.
inline constexpr UINT DeleteTooltip = 993;
// Tooltip of the file commands button.
inline constexpr UINT FileCommandsTooltip = 3929;
// System menu item of the about box.
inline constexpr UINT AboutMenuItem = 3712;
// Main window title.
inline constexpr UINT MainTitle = 1707;
// Main window title while the book is read-only.
inline constexpr UINT MainTitleReadOnly = 2579;
// File menu: new phone book.
inline constexpr UINT MenuNewBook = 2870;
// File menu: open phone book.
inline constexpr UINT MenuOpenBook = 1968;
// File menu: save phone book as.
inline constexpr UINT MenuSaveBookAs = 602;
// File menu: import.
inline constexpr UINT MenuImport = 2601;
// File menu: export.
inline constexpr UINT MenuExport = 2416;
// Label of the main search box, with its mnemonic.
inline constexpr UINT SearchLabel = 9420;
// Name of the main list for screen readers (its window text).
inline constexpr UINT MainListName = 9421;

// --- Main window without a book ---
// Main window without a book: what to do.
inline constexpr UINT StartNoBook = 9400;
// Main window without a book, the default book there: what to do.
inline constexpr UINT StartNoBookWithDefault = 9401;
// Button: open the default book.
inline constexpr UINT StartOpenDefaultBook = 9402;
// Button: open a book.
inline constexpr UINT StartOpenBook = 9403;
// Button: make a new book.
inline constexpr UINT StartNewBook = 9404;
// What a vCard file makes. Arguments "uu": its cards, the entries they make.
inline constexpr UINT ImportPreviewCards = 9405;
// A vCard file without a fax number. Arguments "u": its cards.
inline constexpr UINT ImportPreviewNoCardWithFax = 9406;

// --- Help launching and about box ---
// The help is on the web and the internet cannot be reached.
inline constexpr UINT HelpOfflineMessage = 1768;
// About box title.
inline constexpr UINT AboutTitle = 3225;
// About box headline.
inline constexpr UINT AboutProductName = 412;
// About box: put before a blank and the build version.
inline constexpr UINT AboutVersionLabel = 3973;
// About box copyright line. Arguments "s": the first year.
inline constexpr UINT AboutCopyright = 4618;
// About box legal notice.
inline constexpr UINT AboutNotice = 4617;

// --- Entry dialog ---
// Entry dialog caption in edit and view modes.
inline constexpr UINT EntryDialogTitle = 4157;
// Label of the name field.
inline constexpr UINT NameLabel = 3462;
// Label of the fax number field.
inline constexpr UINT FaxNumberLabel = 3866;
// Label of the organization field.
inline constexpr UINT OrganizationLabel = 2725;
// Label of the phone number field.
inline constexpr UINT PhoneNumberLabel = 2837;
// Label of the e-mail address field.
inline constexpr UINT EmailAddressLabel = 1231;
// Label of the mailbox field.
inline constexpr UINT MailboxLabel = 2496;
// Previous entry button (text and tooltip).
inline constexpr UINT PreviousEntry = 1033;
// Next entry button (text and tooltip).
inline constexpr UINT NextEntry = 2788;
// The entry has no name.
inline constexpr UINT NameMissingMessage = 3395;
// The entry has no fax number.
inline constexpr UINT FaxNumberMissingMessage = 1342;
// Caption of the e-mail address question.
inline constexpr UINT EmailQuestionCaption = 4595;
// Asks whether to keep an e-mail address that looks wrong. Arguments "s": the address.
inline constexpr UINT EmailQuestion = 4594;

// --- Group dialog ---
// Group dialog caption for an existing group.
inline constexpr UINT GroupDialogTitle = 3910;
// Label of the group name field.
inline constexpr UINT GroupNameLabel = 1570;
// Add members button (text and tooltip).
inline constexpr UINT AddMembers = 1461;
// The group has no name.
inline constexpr UINT GroupNameMissingMessage = 2385;

// --- Add-members dialog ---
// Add-members dialog caption.
inline constexpr UINT AddMembersTitle = 24;
// Starting text of the member search field: the wildcard.
inline constexpr UINT MemberSearchStartText = 312;
// Window text of the add button.
inline constexpr UINT AddToChosenButton = 2107;
// Tooltip of the add button.
inline constexpr UINT AddToChosenTooltip = 3567;
// Window text of the view buttons.
inline constexpr UINT ViewButton = 1271;
// Label of the chosen members list.
inline constexpr UINT ChosenMembersLabel = 489;

// --- Import and export dialog ---
// Import dialog caption and caption of its messages.
inline constexpr UINT ImportTitle = 613;
// Export dialog caption and caption of its messages.
inline constexpr UINT ExportTitle = 1234;
// Label of the file field; also starts the file-exists message.
inline constexpr UINT FileNameLabel = 1207;
// Browse button (text and tooltip).
inline constexpr UINT BrowseTooltip = 2619;
// Label of the record delimiter choice.
inline constexpr UINT RecordDelimiterLabel = 1142;
// Label of the field delimiter choice.
inline constexpr UINT FieldDelimiterLabel = 2333;
// Label of the field list.
inline constexpr UINT FieldListLabel = 2460;
// Move field up button (text and tooltip).
inline constexpr UINT MoveFieldUp = 1939;
// Move field down button (text and tooltip).
inline constexpr UINT MoveFieldDown = 4031;
// UTF-8 check box.
inline constexpr UINT FileIsUtf8 = 1062;
// Record delimiter choice: CR.
inline constexpr UINT DelimiterCr = 1955;
// Record delimiter choice: CR LF.
inline constexpr UINT DelimiterCrLf = 2717;
// Record delimiter choice: form feed.
inline constexpr UINT DelimiterFormFeed = 3515;
// Record delimiter choice: custom.
inline constexpr UINT CustomRecordDelimiter = 1036;
// Field delimiter choice: comma.
inline constexpr UINT DelimiterComma = 1241;
// Field delimiter choice: tab.
inline constexpr UINT DelimiterTab = 2782;
// Field delimiter choice: custom.
inline constexpr UINT CustomFieldDelimiter = 954;
// Field label: name (fields are found by these labels, so they differ).
inline constexpr UINT FieldName = 2728;
// Field label: first name.
inline constexpr UINT FieldFirstName = 66;
// Field label: last name.
inline constexpr UINT FieldLastName = 2395;
// Field label: organization.
inline constexpr UINT FieldOrganization = 996;
// Field label: fax number.
inline constexpr UINT FieldFaxNumber = 2690;
// Field label: phone number.
inline constexpr UINT FieldPhoneNumber = 1124;
// Field label: e-mail address.
inline constexpr UINT FieldEmailAddress = 1416;
// Field label: mailbox.
inline constexpr UINT FieldMailbox = 2598;
// File dialog filter description for .csv.
inline constexpr UINT CsvFilesFilter = 2570;
// File dialog filter description for .txt.
inline constexpr UINT TextFilesFilter = 2818;
// Title of the file dialog for import.
inline constexpr UINT ImportFileDialogTitle = 1630;
// Title of the file dialog for export.
inline constexpr UINT ExportFileDialogTitle = 1425;
// No file name given.
inline constexpr UINT FileNameMissingMessage = 4264;
// Import without a name field.
inline constexpr UINT NoNameFieldMessage = 712;
// Import without the fax number field.
inline constexpr UINT NoFaxNumberFieldMessage = 3262;
// The file cannot be opened or created.
inline constexpr UINT FileOpenFailedMessage = 3434;
// Summary of an import that skipped records. Arguments "uu": count not imported, records read.
inline constexpr UINT ImportSummary = 985;
// Invalid records when none were duplicates. Arguments "uu": invalid count, count not imported.
inline constexpr UINT ImportInvalid = 1791;
// Invalid records when some were duplicates too. Arguments "uu": invalid count, count not imported.
inline constexpr UINT ImportInvalidBesideDuplicates = 877;
// Duplicate records. Arguments "uu": duplicate count, count not imported.
inline constexpr UINT ImportDuplicates = 1282;
// Records refused by a full book. Arguments "uu": their count, the capacity.
inline constexpr UINT ImportFullSeveral = 3269;

// --- Delimited text reader and writer (9200-9249) ---
// A file read as UTF-8 is not valid UTF-8; nothing was imported.
inline constexpr UINT ImportNotUtf8 = 9200;
// Export in the ANSI code page changed characters. Arguments "u": the count of entries affected.
inline constexpr UINT ExportCharactersReplaced = 9201;
// No field is checked.
inline constexpr UINT NoFieldChosen = 9202;
// A delimiter holds a double quote.
inline constexpr UINT DelimiterHasQuote = 9203;
// One delimiter holds the other (both the same is allowed).
inline constexpr UINT DelimitersOverlap = 9204;
// A delimiter is empty.
inline constexpr UINT DelimiterMissing = 9205;
// Records the book could not store. Arguments "uu": their count, count not imported.
inline constexpr UINT ImportNotStored = 9206;

// --- Import of files with a header line ---
// A file with a header line holds characters that are not text.
inline constexpr UINT ImportNotText = 9350;
// A record past the length a record may have. Arguments "u": the most characters a record may have.
inline constexpr UINT ImportRecordTooLong = 9351;
// A record of too many columns. Arguments "u": the most columns a record may have.
inline constexpr UINT ImportTooManyColumns = 9352;
// The file ends inside a quoted value.
inline constexpr UINT ImportOpenQuote = 9353;
// Contacts of several fax numbers. Arguments "uu": their count, the count of entries made of them.
inline constexpr UINT ImportSeveralFaxNumbers = 9354;
// Contacts without a fax number. Arguments "us": their count, their names.
inline constexpr UINT ImportWithoutFax = 9355;
// Contacts without a fax number, none of them named. Arguments "u": their count.
inline constexpr UINT ImportWithoutFaxUnnamed = 9356;
// The end of a list of names cut short. Arguments "u": how many names were left out.
inline constexpr UINT ImportMoreNames = 9357;
// Values after the first of a cell. Arguments "u": their count.
inline constexpr UINT ImportValuesLeftOut = 9358;
// Export check box: a first line of the field labels.
inline constexpr UINT ExportHeaderLine = 9359;
// Group names of the file that could not be made groups. Arguments "u": their count.
inline constexpr UINT ImportGroupsNotMade = 9360;
// Import check box: entries into the groups the file names.
inline constexpr UINT ImportGroupsCheckBox = 9361;
// What an import of contacts made. Arguments "uuu": contacts read, entries made, groups made.
inline constexpr UINT ImportContactsSummary = 9362;

// --- vCard import and export ---
// A vCard file holds characters that are not text.
inline constexpr UINT VCardNotText = 9422;
// A vCard file ends inside a card.
inline constexpr UINT VCardUnterminated = 9423;
// A card of a vCard file begins inside another.
inline constexpr UINT VCardNestedBegin = 9424;
// A line of a vCard file past the length a line may have. Arguments "u": the most bytes a line may have.
inline constexpr UINT VCardLineTooLong = 9425;
// A card of a vCard file of too many lines or bytes. Arguments "uu": the most lines and bytes a card may have.
inline constexpr UINT VCardCardTooLarge = 9426;
// A file read as vCard holds no card.
inline constexpr UINT VCardNoCards = 9427;
// File dialog filter of vCard files.
inline constexpr UINT VCardFilesFilter = 9428;
// --- Import dialog: the columns of a file with a header line ---
// Import dialog: label of the list of the file's columns.
inline constexpr UINT ImportColumnsLabel = 9363;
// Column heading: a column's name in the file.
inline constexpr UINT ImportColumnHeader = 9364;
// Column heading: what the column is imported as.
inline constexpr UINT ImportFieldHeader = 9365;
// Label of the choice of what the selected column is imported as.
inline constexpr UINT ImportRoleLabel = 9366;
// Label of the choice of the file's encoding.
inline constexpr UINT ImportEncodingLabel = 9367;
// Encoding: the ANSI code page.
inline constexpr UINT EncodingAnsi = 9368;
// Encoding: UTF-8.
inline constexpr UINT EncodingUtf8 = 9369;
// Encoding: UTF-16 little-endian.
inline constexpr UINT EncodingUtf16LE = 9370;
// Encoding: UTF-16 big-endian.
inline constexpr UINT EncodingUtf16BE = 9371;
// Label of the first entry as it will be stored.
inline constexpr UINT ImportPreviewLabel = 9372;
// The file's first line names no columns.
inline constexpr UINT ImportPreviewNoHeader = 9373;
// The first contact has no fax number. Arguments "s": its name.
inline constexpr UINT ImportPreviewNoFax = 9374;
// The first contact has more fax numbers. Arguments "u": how many more.
inline constexpr UINT ImportPreviewMoreFaxes = 9375;
// No contact follows the first line.
inline constexpr UINT ImportPreviewEmpty = 9376;
// Export check box: the first line in the names other address books know.
inline constexpr UINT ExportOtherAddressBookNames = 9377;
// Column imported as: nothing.
inline constexpr UINT RoleSkip = 9378;
// Column imported as: the name.
inline constexpr UINT RoleDisplayName = 9379;
// Column imported as: a title in front of the name.
inline constexpr UINT RoleTitle = 9380;
// Column imported as: first name.
inline constexpr UINT RoleFirstName = 9381;
// Column imported as: middle name.
inline constexpr UINT RoleMiddleName = 9382;
// Column imported as: last name.
inline constexpr UINT RoleLastName = 9383;
// Column imported as: work fax.
inline constexpr UINT RoleWorkFax = 9384;
// Column imported as: home fax.
inline constexpr UINT RoleHomeFax = 9385;
// Column imported as: other fax.
inline constexpr UINT RoleOtherFax = 9386;
// Column imported as: organization.
inline constexpr UINT RoleOrganization = 9387;
// Column imported as: work phone.
inline constexpr UINT RoleWorkPhone = 9388;
// Column imported as: main phone.
inline constexpr UINT RoleMainPhone = 9389;
// Column imported as: mobile phone.
inline constexpr UINT RoleMobilePhone = 9390;
// Column imported as: home phone.
inline constexpr UINT RoleHomePhone = 9391;
// Column imported as: e-mail address.
inline constexpr UINT RoleEmail = 9392;
// Column imported as: the primary e-mail address.
inline constexpr UINT RolePrimaryEmail = 9393;
// Column imported as: mailbox.
inline constexpr UINT RoleMailbox = 9394;
// Column imported as: group names.
inline constexpr UINT RoleGroups = 9395;
// Column imported as: the kind of a numbered phone. Arguments "u": its number.
inline constexpr UINT RolePhoneLabel = 9396;
// Column imported as: a numbered phone, by its kind. Arguments "u": its number.
inline constexpr UINT RolePhoneValue = 9397;
// Column imported as: the kind of a numbered e-mail address. Arguments "u": its number.
inline constexpr UINT RoleEmailLabel = 9398;
// Column imported as: a numbered e-mail address, by its kind. Arguments "u": its number.
inline constexpr UINT RoleEmailValue = 9399;

// --- Cloud print delivery (spool service) ---
// Caption of failure boxes; the service name put into the texts below.
inline constexpr UINT CloudPrintName = 1021;
// Caption of the success box. Arguments "s": the service name (CloudPrintName).
inline constexpr UINT CloudSuccessCaption = 2261;
// Text of the success box. Arguments "ss": the job name, the submission time.
inline constexpr UINT CloudSuccessMessage = 3959;
// Failure the service explained. Arguments "ss": the service name (CloudPrintName), the explanation.
inline constexpr UINT CloudExplainedFailure = 1451;
// Explanation when the service answered HTTP status 401.
inline constexpr UINT CloudNotAuthorized = 4588;
// Failure shown with a code. Arguments "ss": the service name (CloudPrintName), the code text.
inline constexpr UINT CloudCodedFailure = 1076;
// Code text after an unexpected failure. Arguments "s": the printer name.
inline constexpr UINT CloudUnexpectedFailureCode = 2565;

// --- Spool service: jobs that were not delivered (event log record and log file line) ---
// Event log record. Arguments "ssss": printer, document name, destination, reason (one of below).
inline constexpr UINT UndeliveredRecord = 9300;
// Log file line. Arguments "ssss": printer, document name, destination, reason (one of below).
inline constexpr UINT UndeliveredLine = 9301;
// Reasons.
inline constexpr UINT UndeliveredNoDestination = 9302;
inline constexpr UINT UndeliveredBadAddress = 9303;
inline constexpr UINT UndeliveredNetworkUnavailable = 9304;
inline constexpr UINT UndeliveredPrinterUnreachable = 9305;
inline constexpr UINT UndeliveredConnectionBroken = 9306;
inline constexpr UINT UndeliveredPrinterStalled = 9307;
inline constexpr UINT UndeliveredUsbPortNotFound = 9308;
inline constexpr UINT UndeliveredUsbPortUnavailable = 9309;
inline constexpr UINT UndeliveredUsbWriteFailed = 9310;
inline constexpr UINT UndeliveredCloudFailed = 9311;
inline constexpr UINT UndeliveredDataUnreadable = 9312;
inline constexpr UINT UndeliveredDataStalled = 9313;
inline constexpr UINT UndeliveredDataNeverComplete = 9314;
// Arguments "s": the ticket file's path.
inline constexpr UINT UndeliveredTicketUnreadable = 9315;
inline constexpr UINT UndeliveredPausedTooLong = 9316;
// A job sent again after a service ended during its delivery: event log record and log file line.
// Arguments "sss": printer, document name, destination.
inline constexpr UINT SentAgainRecord = 9317;
inline constexpr UINT SentAgainLine = 9318;

// --- Spool service: the failure log file and its folder (warnings in the event log) ---
// Arguments "ss": the file's or folder's path, the system's reason.
inline constexpr UINT LogNotWritten = 9330;
// Arguments "s": the missing file's or folder's path.
inline constexpr UINT LogNotMade = 9331;
// Arguments "ss": the path, what is wrong with it (the texts below, joined).
inline constexpr UINT LogNotTrusted = 9332;
// Arguments "sss": the path, what was wrong with it, the name it was given.
inline constexpr UINT LogSetAside = 9333;
// Arguments "sss": the path, what is wrong with it, the system's reason why it could not be renamed.
inline constexpr UINT LogNotSetAside = 9334;
// What is wrong. Arguments "s": an account.
inline constexpr UINT LogOwnerNotTrusted = 9335;
// Arguments "s": the accounts, joined.
inline constexpr UINT LogOthersMayWrite = 9336;
inline constexpr UINT LogOthersMayDelete = 9337;
inline constexpr UINT LogOthersMayTakeOver = 9338;
// Arguments "s": the system's reason.
inline constexpr UINT LogPermissionsUnreadable = 9339;

// --- Failure report of the utility library ---
// Caption of a failure report.
inline constexpr UINT FailureReportCaption = 9000;
// Text of a failure that has no text of its own.
inline constexpr UINT FailureGeneralText = 9001;
// Where the failure happened. Arguments "s": the context text.
inline constexpr UINT FailureWhere = 9002;
// Source of the failure. Arguments "su": source name, line number.
inline constexpr UINT FailureSource = 9003;
// Operations in progress. Arguments "s": their list.
inline constexpr UINT FailureOperations = 9004;

// --- Book files and conversion: failures ---
// The conversion failed. Arguments "s": the old book's path.
inline constexpr UINT ConversionFailed = 9100;
// Why: the old book can only be opened read-only.
inline constexpr UINT ConversionReadOnlyBook = 9101;
// Why: an entry was refused by the new book. Arguments "s": its name.
inline constexpr UINT ConversionEntryNotCopied = 9102;
// Why: a group (or one of its members) was refused by the new book. Arguments "s": its name.
inline constexpr UINT ConversionGroupNotCopied = 9103;
// Why: a field is longer than the new book holds. Arguments "s": the entry's name.
inline constexpr UINT ConversionValueTooLong = 9104;
// Why: a record could not be read from the old book. Arguments "s": its name as listed.
inline constexpr UINT ConversionRecordNotRead = 9105;
// Why: the new book could not be made. Arguments "s": its path.
inline constexpr UINT ConversionNotCreated = 9106;
// The unfinished new book was removed. Arguments "s": its path.
inline constexpr UINT ConversionPartDeleted = 9107;
// The unfinished new book could not be removed. Arguments "s": its path.
inline constexpr UINT ConversionPartKept = 9108;
// New: the chosen file is the open book. Arguments "s": its path.
inline constexpr UINT NewBookIsOpenBook = 9109;
// New: the book could not be created. Arguments "s": its path.
inline constexpr UINT NewBookNotCreated = 9110;

// --- Writing a book's changes and importing (9130-9139) ---
// Caption of the message about changes that could not be written.
inline constexpr UINT BookChangesNotWrittenCaption = 9130;
// The changes of an action could not be written; the book is as before. Arguments "s": its path.
inline constexpr UINT BookChangesNotWritten = 9131;
// Text of the progress window while a file is imported.
inline constexpr UINT ImportProgress = 9132;
// The user cancelled the import; nothing was added. Arguments "u": the records read until then.
inline constexpr UINT ImportCancelled = 9133;

// --- Entry, group and add-members dialogs ---
// Caption of the message about members that could not be written.
inline constexpr UINT GroupMembersNotSavedCaption = 9250;
// Some member changes of a group were refused. Arguments "su": the group's name, how many.
inline constexpr UINT GroupMembersNotSaved = 9251;

// --- Phone book storage: why a book could not be opened, read or written ---
// Why: any other failure.
inline constexpr UINT BookFailureGeneral = 9270;
// Why: another program keeps the book locked.
inline constexpr UINT BookFailureBusy = 9271;
// Why: the file is not a phone book, or it is damaged.
inline constexpr UINT BookFailureDamaged = 9272;
// Why: the file is missing, cannot be reached, or may not be changed.
inline constexpr UINT BookFailureCannotOpen = 9273;
// Why: the book is read-only.
inline constexpr UINT BookFailureReadOnly = 9274;
// Why: reading or writing the file failed.
inline constexpr UINT BookFailureIo = 9275;
// Why: the book is full.
inline constexpr UINT BookFailureFull = 9276;
// Caption of the message about a copy to another book that ended early.
inline constexpr UINT CopyToBookCaption = 9277;
// A copy ended early. Arguments "uus": how many were copied, of how many, the target's path.
inline constexpr UINT CopyToBookIncomplete = 9278;
// The open book could not be read again. Arguments "s": its path.
inline constexpr UINT ReloadFailed = 9279;
// Caption of the message about characters an old book cannot store.
inline constexpr UINT OldBookCannotHoldCharactersCaption = 9280;
// A changed field holds characters that a book of the oldest format cannot store.
inline constexpr UINT OldBookCannotHoldCharacters = 9281;

// --- Phone book storage: books of a newer version ---
// Why: the book was saved by a newer version of the program, which it needs to be opened or changed.
inline constexpr UINT BookFailureNewerVersion = 9340;

// Every id above, for the checks of the text libraries.
// clang-format off
inline constexpr UINT All[] = {
    CloseButton, OkButton, CancelButton, Help, NameColumnTitle, FaxNumberColumnTitle,
    RequiredFieldPlaceholder, MissingValueCaption, NewEntry, NewGroup, OpenSelectedTooltip, ViewEntry,
    AddToPersonalPhoneBook, RemoveMembers, AllFilesFilter, FileReadOnly, ReplaceFileQuestion,
    OpenFailureCaption, OpenFailureMessage, GroupExistsCaption, EntryExistsCaption,
    EntryExistsCaptionOldBook, GroupExistsMessage, EntryExistsMessage, PhoneBookFullCaption,
    PhoneBookFullMessage,
    AllowedFaxCharacters, AllowedMailboxCharacters, DeleteSeveralQuestion, DeleteSeveralCaption,
    DeleteOneCaption, DeleteGroupQuestion, DeleteEntryQuestion,
    PhoneBookFilesFilter, NewBookDialogTitle, OpenBookDialogTitle, SaveBookAsDialogTitle,
    ConversionActivityCaption, ConversionCaption, ConversionQuestionHeading, ConversionQuestionDetails,
    YesButton, NoButton,
    WindowClassName, SearchBoxStartText, DeleteTooltip, FileCommandsTooltip, AboutMenuItem, MainTitle,
    MainTitleReadOnly, MenuNewBook, MenuOpenBook, MenuSaveBookAs, MenuImport, MenuExport, SearchLabel,
    MainListName, StartNoBook, StartNoBookWithDefault, StartOpenDefaultBook, StartOpenBook, StartNewBook, ImportPreviewCards, ImportPreviewNoCardWithFax,
    HelpOfflineMessage, AboutTitle, AboutProductName, AboutVersionLabel, AboutCopyright, AboutNotice,
    EntryDialogTitle, NameLabel, FaxNumberLabel, OrganizationLabel, PhoneNumberLabel, EmailAddressLabel,
    MailboxLabel, PreviousEntry, NextEntry, NameMissingMessage, FaxNumberMissingMessage,
    EmailQuestionCaption, EmailQuestion,
    GroupDialogTitle, GroupNameLabel, AddMembers, GroupNameMissingMessage,
    AddMembersTitle, MemberSearchStartText, AddToChosenButton, AddToChosenTooltip, ViewButton,
    ChosenMembersLabel,
    ImportTitle, ExportTitle, FileNameLabel, BrowseTooltip, RecordDelimiterLabel, FieldDelimiterLabel,
    FieldListLabel, MoveFieldUp, MoveFieldDown, FileIsUtf8, DelimiterCr, DelimiterCrLf, DelimiterFormFeed,
    CustomRecordDelimiter, DelimiterComma, DelimiterTab, CustomFieldDelimiter, FieldName, FieldFirstName,
    FieldLastName, FieldOrganization, FieldFaxNumber, FieldPhoneNumber, FieldEmailAddress, FieldMailbox,
    CsvFilesFilter, TextFilesFilter, ImportFileDialogTitle, ExportFileDialogTitle, FileNameMissingMessage,
    NoNameFieldMessage, NoFaxNumberFieldMessage, FileOpenFailedMessage, ImportSummary, ImportInvalid,
    ImportInvalidBesideDuplicates, ImportDuplicates, ImportFullSeveral,
    ImportNotUtf8, ExportCharactersReplaced, NoFieldChosen, DelimiterHasQuote, DelimitersOverlap,
    DelimiterMissing, ImportNotStored,
    ImportNotText, ImportRecordTooLong, ImportTooManyColumns, ImportOpenQuote, ImportSeveralFaxNumbers, ImportWithoutFax, ImportWithoutFaxUnnamed, ImportMoreNames, ImportValuesLeftOut, ExportHeaderLine,
    ImportGroupsNotMade, ImportGroupsCheckBox, ImportContactsSummary,
    VCardNotText, VCardUnterminated, VCardNestedBegin, VCardLineTooLong, VCardCardTooLarge, VCardNoCards, VCardFilesFilter,
    ImportColumnsLabel, ImportColumnHeader, ImportFieldHeader, ImportRoleLabel, ImportEncodingLabel, EncodingAnsi, EncodingUtf8, EncodingUtf16LE, EncodingUtf16BE, ImportPreviewLabel, ImportPreviewNoHeader, ImportPreviewNoFax,
    ImportPreviewMoreFaxes, ImportPreviewEmpty, ExportOtherAddressBookNames, RoleSkip, RoleDisplayName, RoleTitle, RoleFirstName, RoleMiddleName, RoleLastName, RoleWorkFax, RoleHomeFax, RoleOtherFax, RoleOrganization,
    RoleWorkPhone, RoleMainPhone, RoleMobilePhone, RoleHomePhone, RoleEmail, RolePrimaryEmail, RoleMailbox, RoleGroups, RolePhoneLabel, RolePhoneValue, RoleEmailLabel, RoleEmailValue,
    CloudPrintName, CloudSuccessCaption, CloudSuccessMessage, CloudExplainedFailure, CloudNotAuthorized,
    CloudCodedFailure, CloudUnexpectedFailureCode,
    FailureReportCaption, FailureGeneralText, FailureWhere, FailureSource, FailureOperations,
    UndeliveredRecord, UndeliveredLine, UndeliveredNoDestination, UndeliveredBadAddress,
    UndeliveredNetworkUnavailable, UndeliveredPrinterUnreachable, UndeliveredConnectionBroken,
    UndeliveredPrinterStalled, UndeliveredUsbPortNotFound, UndeliveredUsbPortUnavailable,
    UndeliveredUsbWriteFailed, UndeliveredCloudFailed, UndeliveredDataUnreadable, UndeliveredDataStalled,
    UndeliveredDataNeverComplete, UndeliveredTicketUnreadable, UndeliveredPausedTooLong,
    SentAgainRecord, SentAgainLine,
    LogNotWritten, LogNotMade, LogNotTrusted, LogSetAside, LogNotSetAside, LogOwnerNotTrusted,
    LogOthersMayWrite, LogOthersMayDelete, LogOthersMayTakeOver, LogPermissionsUnreadable,
    ConversionFailed, ConversionReadOnlyBook, ConversionEntryNotCopied, ConversionGroupNotCopied,
    ConversionValueTooLong, ConversionRecordNotRead, ConversionNotCreated, ConversionPartDeleted,
    ConversionPartKept, NewBookIsOpenBook, NewBookNotCreated,
    BookChangesNotWrittenCaption, BookChangesNotWritten, ImportProgress, ImportCancelled,
    GroupMembersNotSavedCaption, GroupMembersNotSaved,
    BookFailureGeneral, BookFailureBusy, BookFailureDamaged, BookFailureCannotOpen, BookFailureReadOnly,
    BookFailureIo, BookFailureFull, CopyToBookCaption, CopyToBookIncomplete, ReloadFailed,
    OldBookCannotHoldCharactersCaption, OldBookCannotHoldCharacters,
    BookFailureNewerVersion,
};
// clang-format on

}  // namespace TextId
