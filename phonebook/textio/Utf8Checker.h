#pragma once
#include <cstdint>

// Checks UTF-8 a byte at a time, so a character may be split between two reads.
class Utf8Checker {
public:
    bool Take(uint8_t byte) {
        if (m_need == 0) {
            if (byte < 0x80) return true;
            m_low = 0x80;
            m_high = 0xBF;
            if (byte >= 0xC2 && byte <= 0xDF) {
                m_need = 1;
            } else if (byte == 0xE0) {
                m_need = 2, m_low = 0xA0;  // no overlong forms
            } else if ((byte >= 0xE1 && byte <= 0xEC) || byte == 0xEE || byte == 0xEF) {
                m_need = 2;
            } else if (byte == 0xED) {
                m_need = 2, m_high = 0x9F;  // no surrogates
            } else if (byte == 0xF0) {
                m_need = 3, m_low = 0x90;
            } else if (byte >= 0xF1 && byte <= 0xF3) {
                m_need = 3;
            } else if (byte == 0xF4) {
                m_need = 3, m_high = 0x8F;  // nothing past U+10FFFF
            } else {
                return false;
            }
            return true;
        }
        if (byte < m_low || byte > m_high) return false;
        --m_need;
        m_low = 0x80;
        m_high = 0xBF;
        return true;
    }
    bool Complete() const { return m_need == 0; }

private:
    int m_need = 0;
    uint8_t m_low = 0x80;
    uint8_t m_high = 0xBF;
};
