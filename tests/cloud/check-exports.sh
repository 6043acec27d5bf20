#!/bin/sh
# kspool.exe exports, by name, the inline members of the communications library's value classes
# (copy constructors, copy assignments, accessors, PrintingDevice::operator==) and the virtual
# tables of its polymorphic classes (forwarded to kcomms.dll, which holds them).
set -u
objdump=${1:?objdump}
program=${2:?program}
table=$("$objdump" -p "$program") || { echo "cannot read $program"; exit 1; }
names=$(printf '%s\n' "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
status=0
expect() {
  for symbol in "$@"; do
    printf '%s\n' "$names" | grep -qE "\] $symbol\$" || { echo "not exported: $symbol"; status=1; }
  done
}
copies() {
  for class in "$@"; do expect "_ZN${class}C1ERKS_" "_ZN${class}C2ERKS_" "_ZN${class}aSERKS_"; done
}

copies 16KCloudAPIMessage 17KCloudAPIResponse 12KCloudAPIJob 17KCloudAPIMimeType 16KCloudAPIJobPart \
       15KCloudUserToken 14KCloudPrintAPI 14PrintingDevice 7UIParam 12UIParamGroup 12USBUtilities 8USBPrint \
       12USBDiscovery 17NetworkInterfaces
expect _ZNK14PrintingDeviceeqERKS_ _ZN14KCloudPrintAPI20GetPersistedDataNameEv _ZNK14KCloudPrintAPI13GetHttpStatusEv \
       _ZN14KCloudPrintAPI15SetCurrentStateENS_7E_STATEE _ZNK14KCloudPrintAPI15GetCurrentStateEv
# KCloudAPIMessage
expect _ZN16KCloudAPIMessage15SetAlertMessageER8CKString _ZN16KCloudAPIMessage13SetAlertTitleER8CKString \
       _ZNK16KCloudAPIMessage13GetAlertTitleEv _ZN16KCloudAPIMessage12SetErrorCodeER8CKString \
       _ZNK16KCloudAPIMessage12GetErrorCodeEv _ZNK16KCloudAPIMessage18GetRawErrorMessageEv \
       _ZNK16KCloudAPIMessage16HaveAlertMessageEv
# KCloudAPIResponse
expect _ZN17KCloudAPIResponse15SetAlertMessageER8CKString _ZN17KCloudAPIResponse13SetAlertTitleER8CKString \
       _ZN17KCloudAPIResponse12SetErrorCodeER8CKString _ZNK17KCloudAPIResponse13GetAlertTitleEv \
       _ZNK17KCloudAPIResponse15GetAlertMessageEv _ZNK17KCloudAPIResponse16HaveAlertMessageEv \
       _ZN17KCloudAPIResponse22InvalidateAlertMessageEv
# KCloudAPIJob
expect _ZN12KCloudAPIJob18SetConfirmationPinER8CKString _ZNK12KCloudAPIJob18GetConfirmationPinEv \
       _ZN12KCloudAPIJob12SetJobClientER8CKString _ZNK12KCloudAPIJob12GetJobClientEv \
       _ZN12KCloudAPIJob8SetJobIdER8CKString _ZNK12KCloudAPIJob8GetJobIdEv \
       _ZN12KCloudAPIJob10SetJobNameER8CKString _ZNK12KCloudAPIJob10GetJobNameEv \
       _ZN12KCloudAPIJob11SetFileNameER8CKString _ZNK12KCloudAPIJob11GetFileNameEv \
       _ZN12KCloudAPIJob17SetSubmissionDateER8CKString _ZNK12KCloudAPIJob17GetSubmissionDateEv \
       _ZNK12KCloudAPIJob25GetFriendlySubmissionDateEv
# KCloudAPIMimeType
expect _ZN17KCloudAPIMimeType16SetFileExtensionER8CKString _ZNK17KCloudAPIMimeType16GetFileExtensionEv \
       _ZN17KCloudAPIMimeType13SetMimeTypeIdER8CKString _ZNK17KCloudAPIMimeType13GetMimeTypeIdEv \
       _ZN17KCloudAPIMimeType16SetMimeTypeValueER8CKString _ZNK17KCloudAPIMimeType16GetMimeTypeValueEv \
       _ZN17KCloudAPIMimeType16SetSupportedTypeEb _ZNK17KCloudAPIMimeType16GetSupportedTypeEv
# KCloudAPIJobPart
expect _ZN16KCloudAPIJobPart19SetConversionBlobIdER8CKString _ZN16KCloudAPIJobPart11SetFileNameER8CKString \
       _ZN16KCloudAPIJobPart18SetIsAdvertisementEb _ZN16KCloudAPIJobPart12SetJobPartIdER8CKString \
       _ZN16KCloudAPIJobPart16SetJobPartNumberER8CKString _ZN16KCloudAPIJobPart19SetOriginalFileSizeER8CKString \
       _ZN16KCloudAPIJobPart20SetMimeFileExtensionER8CKString _ZNK16KCloudAPIJobPart16GetFileExtensionEv \
       _ZN16KCloudAPIJobPart13SetMimeTypeIdER8CKString _ZNK16KCloudAPIJobPart13GetMimeTypeIdEv \
       _ZN16KCloudAPIJobPart16SetMimeTypeValueER8CKString _ZNK16KCloudAPIJobPart16GetMimeTypeValueEv \
       _ZN16KCloudAPIJobPart20SetMimeSupportedTypeEb _ZNK16KCloudAPIJobPart16GetSupportedTypeEv
# KCloudUserToken
expect _ZN15KCloudUserToken13SetPrimaryURLER8CKString _ZNK15KCloudUserToken13GetPrimaryURLEv \
       _ZN15KCloudUserToken15SetSecondaryURLER8CKString _ZNK15KCloudUserToken15GetSecondaryURLEv \
       _ZN15KCloudUserToken15SetCreationTimeER8CKString _ZNK15KCloudUserToken15GetCreationTimeEv \
       _ZNK15KCloudUserToken23GetFriendlyCreationTimeEv _ZN15KCloudUserToken17SetExpirationTimeER8CKString \
       _ZNK15KCloudUserToken17GetExpirationTimeEv _ZNK15KCloudUserToken25GetFriendlyExpirationTimeEv \
       _ZN15KCloudUserToken12SetUserTokenER8CKString _ZNK15KCloudUserToken16GetUserTokenDataEv
# Virtual tables, forwarded to the library that holds them.
for class in 12USBUtilities 8USBPrint 12USBDiscovery 17NetworkInterfaces; do
  expect "_ZTV$class"
  printf '%s\n' "$table" | grep -qF "Forwarder RVA -- kcomms._ZTV$class" ||
    { echo "not forwarded to kcomms: _ZTV$class"; status=1; }
done

[ "$status" -eq 0 ] && echo "$(printf '%s\n' "$names" | grep -c '\] _Z') value class members exported"
exit $status
