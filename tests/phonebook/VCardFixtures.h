/*
 * Supplies three sample vCard files as raw bytes, each paired with the entries, groups and summary
 * message that importing it into an empty book must give. Fixtures() builds the set anew on each
 * call, in the order 2.1, 3.0, 4.0, and tests pick single files by that position as well as
 * looping over them. The expected message is put together when a test calls summary, from the
 * counts given here.
 */
#pragma once
// One vCard file for each version, written here from the version's own description (2.1, RFC 2426
// for 3.0, RFC 6350 for 4.0) with the traps its writers set, and what a user expects in the book
// after importing it.
#include <string>
#include <vector>

#include "BookDump.h"
#include "CKString.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace vcardtest {

// Tests sort a copy of entries before comparing but take groups as they stand, so a new fixture
// must list its groups and their members already sorted.
struct Fixture {
    const char* version;
    std::string bytes;
    std::vector<pbtest::BookEntry> entries;  // in any order
    std::vector<pbtest::BookGroup> groups;   // sorted by name, members sorted
    // A plain function pointer, which the lambdas below fit because they capture nothing; they
    // cannot use a local such as jurgen.
    std::wstring (*summary)();
};

// Puts a blank line between parts and none before the first: "a" and "b" give "a\n\nb".
inline std::wstring Join(const std::vector<CKString>& parts) {
    std::wstring text;
    for (const CKString& part : parts) text += (text.empty() ? L"" : L"\n\n") + std::wstring(part.GetString());
    return text;
}

inline std::vector<Fixture> Fixtures() {
    const std::string jurgen = "J\xC3\xBCrgen M\xC3\xBCller";
    // One entry is expected for each fax number, the card's other fields repeated in it. Hyphens
    // go from a fax number but stay in a phone number: 1234-5 ends as 12345, while +1-555-555-0111
    // is kept. ORG counts with its first part, and a preferred address wins over an earlier one.
    // Groups list a member for each entry, so a contact with two fax numbers appears twice.
    return {
        {"2.1: quoted-printable with soft line breaks and CHARSET, bare type words, a picture in base64 "
         "lines that are not indented, a fold that keeps its blank, a group prefix, no fax",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
         "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen M=\r\n"
         "=FCller\r\n"
         "ORG;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:M=FCller & S=F6hne;Vertrieb\r\n"
         "TEL;HOME;FAX:+49 30 999\r\n"
         "TEL;WORK;FAX:+49 30 1234-5\r\n"
         "TEL;WORK;VOICE:030 111\r\n"
         "EMAIL;INTERNET:jm@example.de\r\n"
         "EMAIL;PREF;INTERNET:juergen@example.de\r\n"
         "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
         "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////\r\n"
         "CATEGORIES:Kunden;Berlin\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "FN:Anna\r\n"
         " Lee\r\n"
         "item1.TEL;FAX:0711 22 33\r\n"
         "TEL;CELL:0170 5\r\n"
         "PHOTO;BASE64:\r\n"
         "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\r\n"
         "\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N:Ohnefax;Bernd\r\n"
         "TEL;HOME:040 1\r\n"
         "END:VCARD\r\n",
         {{jurgen, "+49 30 12345", "M\xC3\xBCller & S\xC3\xB6hne", "", "030 111", "juergen@example.de"},
          {jurgen, "+49 30 999", "M\xC3\xBCller & S\xC3\xB6hne", "", "030 111", "juergen@example.de"},
          {"Anna Lee", "0711 22 33", "", "", "0170 5", ""}},
         {{"Berlin", {jurgen, jurgen}}, {"Kunden", {jurgen, jurgen}}},
         [] {
             // Three contacts with two, one and no fax numbers make three entries. The second part
             // reports the one contact with two numbers; the third names the card without FN, its
             // name built from N with the given name first.
             return Join({FormatText<TextId::ImportContactsSummary>(3u, 3u, 2u),
                          FormatText<TextId::ImportSeveralFaxNumbers>(1u, 2u),
                          FormatText<TextId::ImportWithoutFax>(1u, L"Bernd Ohnefax")});
         }},
        {"3.0: a byte-order mark, LF alone, a fold inside a UTF-8 character, TYPE repeated, quoted and "
         "listed, PREF first, escaped commas in ORG and CATEGORIES, a folded picture, the mailbox in a NOTE",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\n"
         "VERSION:3.0\n"
         "FN:Zo\xC3\n"
         " \xAB \xC3\x85ng\n"
         "N:\xC3\x85ng;Zo\xC3\xAB;;;\n"
         "ORG:Acme\\, Inc.;Sales\n"
         "TEL;TYPE=work,fax:+1 555 0100\n"
         "TEL;TYPE=work;TYPE=voice:+1 555 0101\n"
         "TEL;TYPE=\"fax,home\";TYPE=pref:+1 555 0199\n"
         "EMAIL;TYPE=internet,pref:zoe@example.com\n"
         "CATEGORIES:Friends,Work\\, Berlin\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:MIICajCCAdOgAwIBAgICBEUwDQYJKoZIhvcNAQEEBQAwdzELMAkGA1UEBhMCVVMx\n"
         " LDAqBgNVBAoTI05ldHNjYXBlIENvbW11bmljYXRpb25zIENvcnBvcmF0aW9uMRwwGgYDVQQL\n"
         " TEL;TYPE=fax:no number of hers\n"
         "NOTE:Mailbox: 12\n"
         "END:VCARD\n"
         "BEGIN:VCARD\n"
         "VERSION:3.0\n"
         "item1.TEL;type=FAX:+44 20 7946 0000\n"
         "item1.X-ABLabel:work fax\n"
         "FN:Tom Lee\n"
         "N:Lee;Tom;;;\n"
         "END:VCARD\n",
         {{"Zo\xC3\xAB \xC3\x85ng", "+1 555 0199", "Acme, Inc.", "12", "+1 555 0101", "zoe@example.com"},
          {"Zo\xC3\xAB \xC3\x85ng", "+1 555 0100", "Acme, Inc.", "12", "+1 555 0101", "zoe@example.com"},
          {"Tom Lee", "+44 20 7946 0000", "", "", "", ""}},
         {{"Friends", {"Zo\xC3\xAB \xC3\x85ng", "Zo\xC3\xAB \xC3\x85ng"}},
          {"Work, Berlin", {"Zo\xC3\xAB \xC3\x85ng", "Zo\xC3\xAB \xC3\x85ng"}}},
         [] {
             // Two fax numbers and one make three entries. The indented TEL line continues the
             // picture and must not count as another number, and the escaped comma keeps "Work,
             // Berlin" one group.
             return Join({FormatText<TextId::ImportContactsSummary>(2u, 3u, 2u),
                          FormatText<TextId::ImportSeveralFaxNumbers>(1u, 2u)});
         }},
        {"4.0: a group card before its members, tel: URIs with PREF and a quoted TYPE list, UID by urn:uuid, "
         "a member the file does not hold, a card without a fax",
         "BEGIN:VCARD\r\n"
         "VERSION:4.0\r\n"
         "KIND:group\r\n"
         "FN:Project Team\r\n"
         "MEMBER:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af\r\n"
         "MEMBER:urn:uuid:B8767877-B4A1-4C70-9ACC-505D3819E519\r\n"
         "MEMBER:mailto:nobody@example.com\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:4.0\r\n"
         "UID:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af\r\n"
         "FN:Ida Park\r\n"
         "N:Park;Ida;;;\r\n"
         "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-0111\r\n"
         "TEL;VALUE=uri;TYPE=\"fax,work\";PREF=1:tel:+1-555-555-0110\r\n"
         "EMAIL;TYPE=work:ida@example.com\r\n"
         "ORG:Example\\, Corp.\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:4.0\r\n"
         "UID:urn:uuid:b8767877-b4a1-4c70-9acc-505d3819e519\r\n"
         "FN:Omar Haddad\r\n"
         "TEL;VALUE=uri;TYPE=fax:tel:+1-555-555-0120;ext=5\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:4.0\r\n"
         "FN:No Fax\r\n"
         "EMAIL:nf@example.com\r\n"
         "END:VCARD\r\n",
         {{"Ida Park", "+15555550110", "Example, Corp.", "", "+1-555-555-0111", "ida@example.com"},
          {"Omar Haddad", "+15555550120", "", "", "", ""}},
         {{"Project Team", {"Ida Park", "Omar Haddad"}}},
         [] {
             // The group card is no contact, so four cards count as three. Its second MEMBER must
             // find Omar's UID although the letters differ in case; the mailto member matches no
             // card and adds nothing.
             return Join({FormatText<TextId::ImportContactsSummary>(3u, 2u, 1u),
                          FormatText<TextId::ImportWithoutFax>(1u, L"No Fax")});
         }},
    };
}

}  // namespace vcardtest
