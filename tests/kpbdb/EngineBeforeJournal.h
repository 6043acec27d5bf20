#pragma once
// The engine as it was before the journal, its reading and writing of a current (".kpb2") book
// frozen here so that the tests can hand it books that this engine writes: the header checks,
// the choice of the slot in force and the placement of a new image are that engine's, line for
// line; its image codec is cut down to what a current book with entries needs.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kpbdbtest {

class EngineBeforeJournal {
public:
    EngineBeforeJournal() = default;
    ~EngineBeforeJournal();
    EngineBeforeJournal(const EngineBeforeJournal&) = delete;
    EngineBeforeJournal& operator=(const EngineBeforeJournal&) = delete;

    // That engine's open for reading and writing: 0, or its result (5 for no intact book).
    int Open(const std::wstring& path);
    // The names of the records of the image it read, in id order.
    std::vector<std::wstring> Names() const;
    // Adds an entry as that engine did: a new image with it, the other slot pointing at it.
    int AddEntry(const std::wstring& name, const std::wstring& fax);

private:
    struct Slot {
        uint64_t generation = 0;
        uint64_t imageOffset = 0;
        uint32_t imageLength = 0;
        uint32_t imageCrc = 0;
    };
    static bool DecodeSlot(const uint8_t* in, Slot& slot);
    bool ReadImage(uint64_t fileSize, const Slot& slot);

    HANDLE m_file = INVALID_HANDLE_VALUE;
    uint8_t m_headers[128] = {};
    Slot m_slot;
    int m_slotIndex = 0;
    uint64_t m_maxGeneration = 0;
    std::vector<uint8_t> m_image;
};

}  // namespace kpbdbtest
