#pragma once
#include <windows.h>

#include <vector>

// A dialog template built in memory, for tests that need a real dialog without a resource: the
// dialog (DS_SETFONT, no menu, the standard class, "MS Shell Dlg" 8 point) and its controls in
// the order added, each a child window.
class DialogTemplateBuilder {
public:
    DialogTemplateBuilder(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, const wchar_t* caption) {
        Dword(style | DS_SETFONT);
        Dword(exStyle);
        Word(0);  // controls, counted by Add
        for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
        Word(0);  // no menu
        Word(0);  // standard class
        Text(caption);
        Word(8);
        Text(L"MS Shell Dlg");
    }

    DialogTemplateBuilder& Add(DWORD style, DWORD exStyle, int id, short x, short y, short cx, short cy,
                               const wchar_t* className, const wchar_t* text = L"") {
        if (m_words.size() % 2) m_words.push_back(0);  // items start on a DWORD boundary
        Dword(WS_CHILD | style);
        Dword(exStyle);
        for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
        Word(static_cast<WORD>(id));
        Text(className);
        Text(text);
        Word(0);  // no creation data
        ++m_words[kCountIndex];
        return *this;
    }

    LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(m_words.data()); }

private:
    static constexpr size_t kCountIndex = 4;  // after the style and extended style

    void Word(WORD value) { m_words.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const wchar_t* text) {
        do Word(static_cast<WORD>(*text));
        while (*text++);
    }

    std::vector<WORD> m_words;
};
