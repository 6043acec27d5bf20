#pragma once
// Resource ids of kpbook, grouped by dialog. Every dialog has a left-to-right template and a
// right-to-left twin with the same controls.

// --- Shared ---
#define IDC_HELP_BUTTON 9
#define IDI_KPBOOK 212
#define IDI_KPBOOK_ALT 211
#define IDR_MAIN_ACCELERATORS 151

// --- Message dialog ---
#define IDD_MESSAGE 187
#define IDD_MESSAGE_RTL 32803
#define IDC_MESSAGE_BUTTON 1257
#define IDC_MESSAGE_TEXT 1258
#define IDC_MESSAGE_ICON 1260

// --- Activity (progress) dialog ---
// With a message above the bar.
#define IDD_ACTIVITY 173
#define IDD_ACTIVITY_RTL 32804
// The bar alone.
#define IDD_ACTIVITY_BAR 174
#define IDD_ACTIVITY_BAR_RTL 32805
#define IDC_ACTIVITY_PROGRESS 1228
#define IDC_ACTIVITY_TEXT 1229

// --- Main dialog ---
#define IDD_MAIN 103
#define IDD_MAIN_RTL 32796
#define IDC_MAIN_SEARCH 1027
#define IDC_MAIN_LIST 1045
#define IDC_MAIN_EDIT 1397
#define IDC_MAIN_NEW_ENTRY 1398
#define IDC_MAIN_NEW_GROUP 1399
#define IDC_MAIN_DELETE 1400
#define IDC_MAIN_CLOSE 1408
#define IDC_MAIN_FILE_COMMANDS 1409
#define IDC_MAIN_ADD_TO_PERSONAL 1410
// The search box's label.
#define IDC_MAIN_SEARCH_LABEL 1411
// In the list's place while no book is open: what to do, and a button for each way.
#define IDC_MAIN_START_TEXT 1440
#define IDC_MAIN_START_DEFAULT 1441
#define IDC_MAIN_START_OPEN 1442
#define IDC_MAIN_START_NEW 1443
// Commands (file menu and accelerators).
#define ID_FILE_NEW 32771
#define ID_FILE_EXPORT 32772
#define ID_FILE_OPEN 32773
#define ID_FILE_SAVE_AS 32774
#define ID_FILE_IMPORT 32777
#define ID_EDIT_SELECTED 32779
#define ID_DELETE_SELECTED 32780
#define ID_NEW_ENTRY 32781
#define ID_NEW_GROUP 32782
#define ID_HELP_TOPIC 32783
// Opens the file-commands menu of button 1409 (Alt+F).
#define ID_FILE_MENU 32784
// System menu item of the about box (the low four bits of system commands are the system's).
#define IDM_ABOUT 16

// --- About box ---
#define IDD_ABOUT 100
#define IDD_ABOUT_RTL 32795
#define IDC_ABOUT_PICTURE 1289
#define IDC_ABOUT_TITLE 135
#define IDC_ABOUT_VERSION 1286
#define IDC_ABOUT_COPYRIGHT 1288
#define IDC_ABOUT_NOTICE 1395

// --- Conversion question ---
#define IDD_CONVERT 245
#define IDD_CONVERT_RTL 32798
#define IDC_CONVERT_YES 6
#define IDC_CONVERT_NO 7
#define IDC_CONVERT_PICTURE 1404
#define IDC_CONVERT_QUESTION 1403
#define IDC_CONVERT_DETAILS 1402

// --- Dialogs of the entry, group, add-members and import/export work (templates come with them) ---
#define IDD_ENTRY 186
#define IDD_ENTRY_RTL 32802
#define IDD_GROUP 190
#define IDD_GROUP_RTL 32799
#define IDD_IMPORT_EXPORT 156
#define IDD_IMPORT_EXPORT_RTL 32797
// Import: the same controls beside the columns of a file whose first line names them.
#define IDD_IMPORT 157
#define IDD_IMPORT_RTL 32806

// --- Bitmaps (all on the transparent colour RGB(0,128,0)) ---
#define IDB_NEW_ENTRY 256
#define IDB_NEW_ENTRY_DISABLED 257
#define IDB_NEW_GROUP 258
#define IDB_NEW_GROUP_DISABLED 259
#define IDB_EDIT 260
#define IDB_EDIT_DISABLED 261
#define IDB_DELETE 262
#define IDB_DELETE_DISABLED 263
#define IDB_FILE_COMMANDS 264
#define IDB_FILE_COMMANDS_DISABLED 265
#define IDB_ADD_TO_PERSONAL 266
#define IDB_ADD_TO_PERSONAL_DISABLED 267
#define IDB_HELP 248
#define IDB_ADD_MEMBERS 273
#define IDB_ADD_MEMBERS_DISABLED 270
#define IDB_ADD_TO_CHOSEN 272
#define IDB_ADD_TO_CHOSEN_DISABLED 269
#define IDB_REMOVE_MEMBERS 271
#define IDB_REMOVE_MEMBERS_DISABLED 268
#define IDB_VIEW 232
#define IDB_VIEW_DISABLED 237
#define IDB_PREVIOUS 188
#define IDB_NEXT 189
#define IDB_BROWSE 224
#define IDB_BROWSE_DISABLED 226
#define IDB_MOVE_UP 180
#define IDB_MOVE_UP_DISABLED 182
#define IDB_MOVE_DOWN 174
#define IDB_MOVE_DOWN_DISABLED 183
#define IDB_CHECK_STRIP 229
#define IDB_GROUP_PICTURE 201
#define IDB_ADD_MEMBERS_PICTURE 253
#define IDB_IMPORT_PICTURE 250
#define IDB_EXPORT_PICTURE 252
#define IDB_CONVERT_PICTURE 247
#define IDB_ABOUT_PICTURE 255
// Each button image has a double-size set (for screens of 150 % and more) at its id plus this.
#define IDB_DOUBLE_SIZE 1000

// --- Entry dialog (templates IDD_ENTRY / IDD_ENTRY_RTL), its validation message, the group
// --- dialog (IDD_GROUP / IDD_GROUP_RTL) and the add-members dialog; templates in dialogs.rc ---
#define IDC_ENTRY_NAME_LABEL 1234
#define IDC_ENTRY_NAME 1226
#define IDC_ENTRY_FAX_LABEL 1232
#define IDC_ENTRY_FAX 1227
#define IDC_ENTRY_ORGANIZATION_LABEL 1236
#define IDC_ENTRY_ORGANIZATION 1228
#define IDC_ENTRY_PHONE_LABEL 1237
#define IDC_ENTRY_PHONE 1229
#define IDC_ENTRY_EMAIL_LABEL 1238
#define IDC_ENTRY_EMAIL 1230
#define IDC_ENTRY_MAILBOX_LABEL 1239
#define IDC_ENTRY_MAILBOX 1231
#define IDC_ENTRY_DEFAULT_BOOK 1038
#define IDC_ENTRY_PREVIOUS 1248
#define IDC_ENTRY_NEXT 1250

#define IDD_VALIDATION 243
#define IDD_VALIDATION_RTL 32801
#define IDC_VALIDATION_ICON 1399
#define IDC_VALIDATION_TEXT 1398

#define IDC_GROUP_NAME_LABEL 1254
#define IDC_GROUP_NAME 1259
#define IDC_GROUP_MEMBERS 1262
#define IDC_GROUP_ADD 1046
#define IDC_GROUP_REMOVE 1018
// Hidden: where the group picture is painted.
#define IDC_GROUP_PICTURE 1380

#define IDD_ADD_MEMBERS 191
#define IDD_ADD_MEMBERS_RTL 32800
#define IDC_ADD_MEMBERS_SEARCH 1027
#define IDC_ADD_MEMBERS_BOOK 1279
#define IDC_ADD_MEMBERS_ADD 1046
#define IDC_ADD_MEMBERS_CHOSEN_LABEL 1282
#define IDC_ADD_MEMBERS_CHOSEN 1280
#define IDC_ADD_MEMBERS_REMOVE 1018
// Hidden: where the book and the group pictures are painted.
#define IDC_ADD_MEMBERS_BOOK_PICTURE 1406
#define IDC_ADD_MEMBERS_GROUP_PICTURE 1407

// Import and export dialog (IDD_IMPORT_EXPORT, IDD_IMPORT_EXPORT_RTL).
#define IDC_IMPEXP_FILE_LABEL 1208
#define IDC_IMPEXP_PATH 1210
#define IDC_IMPEXP_BROWSE 1223
#define IDC_IMPEXP_RECORD_LABEL 1213
#define IDC_IMPEXP_RECORD_CHOICE 1216
#define IDC_IMPEXP_RECORD_CUSTOM 1224
#define IDC_IMPEXP_FIELD_LABEL 1215
#define IDC_IMPEXP_FIELD_CHOICE 1217
#define IDC_IMPEXP_FIELD_CUSTOM 1225
#define IDC_IMPEXP_FIELDS_LABEL 1218
#define IDC_IMPEXP_FIELDS 1219
#define IDC_IMPEXP_UP 1221
#define IDC_IMPEXP_DOWN 1222
#define IDC_IMPEXP_UTF8 1400
#define IDC_IMPEXP_HELP 1396
// Hidden: where the import or export picture is painted.
#define IDC_IMPEXP_PICTURE 1405

// Import and export dialog: the export's header line check box.
#define IDC_IMPEXP_HEADER 1412
// Import and export dialog: the import's group check box.
#define IDC_IMPEXP_GROUPS 1413
// Import only: the columns of a file whose first line names them, and what it will store.
#define IDC_IMPEXP_COLUMNS_LABEL 1414
#define IDC_IMPEXP_COLUMNS 1415
#define IDC_IMPEXP_ROLE_LABEL 1416
#define IDC_IMPEXP_ROLE 1417
#define IDC_IMPEXP_ENCODING_LABEL 1418
#define IDC_IMPEXP_ENCODING 1419
#define IDC_IMPEXP_PREVIEW_LABEL 1420
#define IDC_IMPEXP_PREVIEW 1421
// Export only: the first line in the names other address books know.
#define IDC_IMPEXP_HEADER_NAMES 1422
