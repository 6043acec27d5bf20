#pragma once
#include <string>
#include <vector>

#include "BookImage.h"
#include "kpbdb/SearchCriteria.h"

namespace kpbdb {

// Matches records against the search tokens the application sends (lower case, each ending in
// '*'). A record matches when every token matches one of:
//   - the name or the organization, at the start of any word, ignoring case
//     ("mül" finds "Hans Müller"; "anne-m" finds "Anne-Marie");
//   - the fax number at the start of any of its digit groups, ignoring everything but letters
//     and digits on both sides ("301" finds "+49 30 1234", "4930" too).
// No tokens match every record.
class SearchMatcher {
public:
    // Reads the criteria array of the wide (wideTokens) or narrow set; narrow tokens are ANSI.
    void SetCriteria(SearchCriteria criteria, bool wideTokens);
    void AddToken(const std::wstring& token);  // any case; a trailing '*' is dropped
    bool MatchesAll() const { return m_tokens.empty(); }
    // wideBook: the record's units are UTF-16; otherwise ANSI bytes.
    bool Matches(const Record& record, bool wideBook) const;

private:
    struct Token {
        std::wstring text;     // folded to lower case
        std::wstring compact;  // letters and digits only, for the fax number
    };
    std::vector<Token> m_tokens;
};

// Lower case, as the search compares (exposed for tests and kpbtool).
std::wstring FoldCase(std::wstring text);

}  // namespace kpbdb
