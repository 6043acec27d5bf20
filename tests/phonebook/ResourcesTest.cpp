// The resources of kpbook as the program finds them: bitmaps, icons, the accelerator table and
// the dialog templates linked into this test, and the manifest and version resources of the
// shipped kpbook.exe and kspool.exe.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BuildVersion.h"
#include "ProductVersion.h"
#include "UniqueHandle.h"
#include "resource.h"

namespace {

// The green background that the button images are drawn on. A pixel of exactly this colour counts
// as not drawn in the tests below.
constexpr COLORREF kTransparent = RGB(0, 128, 0);

// A null name gives the running test program, into which the resources are linked. The handle adds
// no reference, so nothing has to be freed.
HMODULE Self() { return GetModuleHandleW(nullptr); }

// The bytes of one resource, or an empty span.
struct ResourceBytes {
    // Points into the mapped module: valid while that module stays loaded, and owned by nobody
    // here.
    const BYTE* data = nullptr;
    DWORD size = 0;
};
ResourceBytes FindBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    // FindResourceW takes the name before the type, the reverse of this function's own order.
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(module, found)};
}

// --- Bitmaps ---

// A device-independent bitmap as the resource holds it.
class Dib {
public:
    // A span too short for a header, which includes a resource that was not found, leaves header
    // null. The other methods read through header, so callers check Valid first.
    explicit Dib(const ResourceBytes& bytes) {
        if (bytes.size < sizeof(BITMAPINFOHEADER)) return;
        header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data);
        // Images of up to 8 bits carry a colour table. A biClrUsed of 0 means a full one: 256
        // colours at 8 bits, 16 at 4 bits. Deeper images are taken to have none.
        int colours = header->biBitCount <= 8 ? (header->biClrUsed ? header->biClrUsed : 1 << header->biBitCount) : 0;
        // The header gives its own size in biSize; the palette follows it, and the pixels follow
        // the palette.
        palette = reinterpret_cast<const RGBQUAD*>(bytes.data + header->biSize);
        bits = reinterpret_cast<const BYTE*>(palette + colours);
        // Rows are padded to whole 4-byte units. The check strip, 33 pixels at 4 bits, has 132
        // bits a row: (132 + 31) / 32 = 5 units, so 20 bytes.
        stride = ((Width() * header->biBitCount + 31) / 32) * 4;
    }
    bool Valid() const { return header != nullptr; }
    int Width() const { return header->biWidth; }
    // A negative biHeight marks an image stored from the top row down; its size is the value
    // without the sign.
    int Height() const { return header->biHeight < 0 ? -header->biHeight : header->biHeight; }
    int BitCount() const { return header->biBitCount; }
    // (x, y) from the top left.
    COLORREF Pixel(int x, int y) const {
        // Images of positive height are stored from the bottom row up: in one of 16 rows, y = 0 is
        // stored row 15.
        int row = header->biHeight < 0 ? y : Height() - 1 - y;
        const BYTE* line = bits + row * stride;
        switch (header->biBitCount) {
        // The bytes lie in the order blue, green, red, while RGB takes red first.
        case 24: return RGB(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
        case 32: return RGB(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]);
        case 8: return FromPalette(line[x]);
        // Two pixels share a byte, the left one in the high half: x = 0 shifts by 4 bits, x = 1 by
        // none.
        case 4: return FromPalette((line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
        // Any other depth yields a value that equals no real colour, so colour comparisons fail.
        default: return CLR_INVALID;
        }
    }
    BYTE Alpha(int x, int y) const {  // 32-bit images only
        int row = header->biHeight < 0 ? y : Height() - 1 - y;
        return bits[row * stride + x * 4 + 3];
    }

    // Public because the tests also read fields that have no method, such as biCompression and the
    // signed biHeight.
    const BITMAPINFOHEADER* header = nullptr;

private:
    COLORREF FromPalette(int index) const {
        return RGB(palette[index].rgbRed, palette[index].rgbGreen, palette[index].rgbBlue);
    }
    const RGBQUAD* palette = nullptr;
    const BYTE* bits = nullptr;
    int stride = 0;
};

Dib BitmapResource(int id) { return Dib(FindBytes(Self(), RT_BITMAP, MAKEINTRESOURCEW(id))); }

bool IsGrey(COLORREF c) { return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c); }
// Weighted brightness in whole numbers. The weights add up to 1000, so the result runs from 0 for
// black to 255 for white, and a pure grey keeps its own value.
int Luminance(COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; }

struct BitmapCase {
    int id;
    int width, height, bits;
    bool background;  // drawn on the transparent colour (corners included)
};
// The width, height and depth that each bitmap must have. A new bitmap is covered by the size and
// background checks only once it has a row here.
const BitmapCase kBitmaps[] = {
    {IDB_NEW_ENTRY, 16, 16, 8, true}, {IDB_NEW_ENTRY_DISABLED, 16, 16, 8, true},
    {IDB_NEW_GROUP, 16, 16, 8, true}, {IDB_NEW_GROUP_DISABLED, 16, 16, 8, true},
    {IDB_EDIT, 16, 16, 8, true}, {IDB_EDIT_DISABLED, 16, 16, 8, true},
    {IDB_DELETE, 16, 16, 8, true}, {IDB_DELETE_DISABLED, 16, 16, 8, true},
    {IDB_FILE_COMMANDS, 16, 16, 8, true}, {IDB_FILE_COMMANDS_DISABLED, 16, 16, 8, true},
    {IDB_ADD_TO_PERSONAL, 16, 16, 8, true}, {IDB_ADD_TO_PERSONAL_DISABLED, 16, 16, 8, true},
    {IDB_HELP, 16, 16, 8, true},
    {IDB_ADD_MEMBERS, 16, 16, 8, true}, {IDB_ADD_MEMBERS_DISABLED, 16, 16, 8, true},
    {IDB_ADD_TO_CHOSEN, 16, 16, 8, true}, {IDB_ADD_TO_CHOSEN_DISABLED, 16, 16, 8, true},
    {IDB_REMOVE_MEMBERS, 16, 16, 8, true}, {IDB_REMOVE_MEMBERS_DISABLED, 16, 16, 8, true},
    {IDB_VIEW, 16, 16, 8, true}, {IDB_VIEW_DISABLED, 16, 16, 8, true},
    {IDB_PREVIOUS, 14, 10, 24, true}, {IDB_NEXT, 14, 10, 24, true},
    {IDB_BROWSE, 16, 16, 8, true}, {IDB_BROWSE_DISABLED, 16, 16, 8, true},
    {IDB_MOVE_UP, 16, 16, 8, true}, {IDB_MOVE_UP_DISABLED, 16, 16, 8, true},
    {IDB_MOVE_DOWN, 16, 16, 8, true}, {IDB_MOVE_DOWN_DISABLED, 16, 16, 8, true},
    {IDB_CHECK_STRIP, 33, 11, 4, false},  // copied as it is: the boxes fill their cells
    {IDB_GROUP_PICTURE, 38, 38, 8, true}, {IDB_ADD_MEMBERS_PICTURE, 38, 38, 8, true},
    {IDB_IMPORT_PICTURE, 36, 36, 8, true}, {IDB_EXPORT_PICTURE, 36, 36, 8, true},
    {IDB_CONVERT_PICTURE, 48, 48, 24, true},
    {IDB_ABOUT_PICTURE, 496, 320, 24, false},  // fills the whole about box
};

TEST(Bitmaps, EachHasItsSizeAndDepthAndTheTransparentColourAround) {
    for (const BitmapCase& c : kBitmaps) {
        // Adds the resource id to every failure message inside this turn of the loop.
        SCOPED_TRACE(c.id);
        Dib dib = BitmapResource(c.id);
        ASSERT_TRUE(dib.Valid());
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
        EXPECT_EQ(dib.BitCount(), c.bits);
        // Dib reads the rows as they lie, which holds only for uncompressed pixels.
        EXPECT_EQ(dib.header->biCompression, static_cast<DWORD>(BI_RGB));

        // Counts the pixels of the background colour. An image drawn on it must have some other
        // pixel too, and one that fills its rectangle must have none.
        int transparent = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) transparent += dib.Pixel(x, y) == kTransparent;
        if (c.background) {
            // The four corners must show the background.
            for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}})
                EXPECT_EQ(dib.Pixel(x, y), kTransparent) << x << "," << y;
            EXPECT_LT(transparent, c.width * c.height) << "nothing drawn";
        } else {
            EXPECT_EQ(transparent, 0);
        }

        // The way the dialogs load it keeps the depth.
        UniqueGdiObject loaded(LoadImageW(Self(), MAKEINTRESOURCEW(c.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        // LR_CREATEDIBSECTION keeps the depth stored in the resource; without it the image would
        // be converted to suit the display, and the depth below would not be the file's.
        ASSERT_TRUE(loaded);
        DIBSECTION section = {};
        // GetObjectW fills a whole DIBSECTION only for a bitmap that is one. For others it returns
        // the smaller size of a BITMAP, so this equality also proves the kind of bitmap loaded.
        ASSERT_EQ(GetObjectW(loaded.get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
        EXPECT_EQ(section.dsBm.bmWidth, c.width);
        EXPECT_EQ(section.dsBm.bmHeight, c.height);
        EXPECT_EQ(section.dsBm.bmBitsPixel, c.bits);
    }
}

// Normal and disabled images of one button: the same subject (the same pixels drawn), black in
// the normal one (or coloured, for the view buttons), grey or paler in the other.
enum class Look { BlackAndGrey, ColourAndPaler };
struct PairCase {
    int normal, disabled;
    Look look;
};
// The buttons that have two images. The help button and the previous and next arrows have a single
// image in kBitmaps and so no pair here.
const PairCase kPairs[] = {
    {IDB_NEW_ENTRY, IDB_NEW_ENTRY_DISABLED, Look::BlackAndGrey},
    {IDB_NEW_GROUP, IDB_NEW_GROUP_DISABLED, Look::BlackAndGrey},
    {IDB_EDIT, IDB_EDIT_DISABLED, Look::BlackAndGrey},
    {IDB_DELETE, IDB_DELETE_DISABLED, Look::BlackAndGrey},
    {IDB_FILE_COMMANDS, IDB_FILE_COMMANDS_DISABLED, Look::BlackAndGrey},
    {IDB_ADD_TO_PERSONAL, IDB_ADD_TO_PERSONAL_DISABLED, Look::BlackAndGrey},
    {IDB_ADD_MEMBERS, IDB_ADD_MEMBERS_DISABLED, Look::BlackAndGrey},
    {IDB_ADD_TO_CHOSEN, IDB_ADD_TO_CHOSEN_DISABLED, Look::BlackAndGrey},
    {IDB_REMOVE_MEMBERS, IDB_REMOVE_MEMBERS_DISABLED, Look::BlackAndGrey},
    {IDB_BROWSE, IDB_BROWSE_DISABLED, Look::BlackAndGrey},
    {IDB_MOVE_UP, IDB_MOVE_UP_DISABLED, Look::BlackAndGrey},
    {IDB_MOVE_DOWN, IDB_MOVE_DOWN_DISABLED, Look::BlackAndGrey},
    {IDB_VIEW, IDB_VIEW_DISABLED, Look::ColourAndPaler},
};

TEST(Bitmaps, DisabledImagesShowTheSameSubjectInGreyOrPaler) {
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.normal);
        // Both are walked by the normal image's size, which suits both because kBitmaps holds
        // every paired image to 16 by 16.
        Dib normal = BitmapResource(c.normal), disabled = BitmapResource(c.disabled);
        ASSERT_TRUE(normal.Valid() && disabled.Valid());
        int black = 0, coloured = 0;
        for (int y = 0; y < normal.Height(); ++y) {
            for (int x = 0; x < normal.Width(); ++x) {
                COLORREF n = normal.Pixel(x, y), d = disabled.Pixel(x, y);
                // The outline must match pixel for pixel. As an ASSERT it ends the whole test at
                // the first difference, so one wrong shape does not fill the log.
                ASSERT_EQ(n == kTransparent, d == kTransparent) << x << "," << y;
                if (n == kTransparent) continue;
                // A comparison adds 0 or 1, so these are plain counts of matching pixels.
                black += n == RGB(0, 0, 0);
                coloured += !IsGrey(n);
                if (c.look == Look::BlackAndGrey) {
                    EXPECT_TRUE(IsGrey(d)) << x << "," << y;
                    // The lighter half of the scale: the middle grey (128, 128, 128) gives exactly
                    // 128 and just passes.
                    EXPECT_GE(Luminance(d), 128) << x << "," << y;
                } else {
                    // Strictly brighter at each drawn pixel, so a pixel left unchanged fails too.
                    EXPECT_GT(Luminance(d), Luminance(n)) << x << "," << y;
                }
            }
        }
        if (c.look == Look::BlackAndGrey) {
            // The loop above tests only the disabled image's colours for this look; this makes
            // sure that the normal one does contain black.
            EXPECT_GT(black, 0);
        } else {
            EXPECT_GT(coloured, 0);
        }
    }
}

TEST(Bitmaps, CheckStripShowsAnEmptyACheckedAndAGreyCheckedBox) {
    Dib strip = BitmapResource(IDB_CHECK_STRIP);
    ASSERT_TRUE(strip.Valid());
    // Inside each box (the cell without its two-pixel frame).
    auto inside = [&](int cell, auto test) {
        // A cell is 11 pixels wide, so cell 2 starts at x = 22. Columns and rows 2 to 8 leave the
        // frame out: 7 by 7 = 49 pixels.
        int count = 0;
        for (int y = 2; y < 9; ++y)
            for (int x = 2; x < 9; ++x) count += test(strip.Pixel(cell * 11 + x, y));
        return count;
    };
    auto isWhite = [](COLORREF c) { return c == RGB(255, 255, 255); };
    auto isBlack = [](COLORREF c) { return c == RGB(0, 0, 0); };
    // Neither black, whose luminance is 0, nor a light grey of 192 or more, so the grey box's pale
    // pixels are not taken for its mark.
    auto isDarkGrey = [](COLORREF c) { return IsGrey(c) && Luminance(c) > 0 && Luminance(c) < 192; };
    EXPECT_EQ(inside(0, isWhite), 49);
    EXPECT_GT(inside(1, isBlack), 5);
    // All 49 pixels are accounted for: the checked box holds pure black and pure white and no
    // blended shades.
    EXPECT_EQ(inside(1, isBlack) + inside(1, isWhite), 49);
    EXPECT_EQ(inside(2, isBlack), 0);
    EXPECT_EQ(inside(2, isDarkGrey), inside(1, isBlack));  // the same check mark, in grey
    // The frames are alike.
    for (int y = 0; y < 11; ++y)
        for (int x : {0, 1, 9, 10}) {
            // The two columns at each side of the first box, over all 11 rows, against the same
            // places 11 and 22 pixels further right.
            EXPECT_EQ(strip.Pixel(x, y), strip.Pixel(11 + x, y));
            EXPECT_EQ(strip.Pixel(x, y), strip.Pixel(22 + x, y));
        }
}

TEST(Bitmaps, ConversionPictureIsABlueDiscWithAWhiteMark) {
    Dib disc = BitmapResource(IDB_CONVERT_PICTURE);
    ASSERT_TRUE(disc.Valid());
    int blue = 0, white = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            COLORREF c = disc.Pixel(x, y);
            // The green background has no blue and white has full red, so neither is counted as
            // blue.
            blue += GetBValue(c) > 150 && GetRValue(c) < 120;
            white += c == RGB(255, 255, 255);
        }
    // More than 1152 of the 2304 pixels. A disc that fills the square covers about 1810, which
    // leaves room for the mark.
    EXPECT_GT(blue, 48 * 48 / 2);
    EXPECT_GT(white, 40);
    COLORREF left = disc.Pixel(8, 24);
    EXPECT_GT(GetBValue(left), GetRValue(left) + 80);  // blue at the disc's left
}

// --- Icons ---

#pragma pack(push, 2)
struct GroupIconEntry {
    // Packed to 2 bytes, an entry takes 4 + 2 + 2 + 4 + 2 = 14 bytes and the first starts at
    // offset 6, as in the resource. Default packing would make it 16 bytes starting at offset 8,
    // and the fields would be read from the wrong places.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    // The number of the RT_ICON resource that holds this picture; the group itself holds only the
    // directory.
    WORD id;
};
struct GroupIconHeader {
    WORD reserved, type, count;
    // Declared with one element but stands for count of them, lying one after another in the
    // resource.
    GroupIconEntry entries[1];
};
#pragma pack(pop)

const int kIconSizes[] = {16, 24, 32, 48, 128};  // in 256 colours and in colour with alpha
const int kLargeIconSize = 256;                    // in colour with alpha only

bool IsOrange(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 70 && GetGValue(c) < 190 && GetBValue(c) < 90;
}
bool IsWhiteish(COLORREF c) { return GetRValue(c) > 215 && GetGValue(c) > 215 && GetBValue(c) > 215; }

TEST(Icons, BothIdsHoldEverySizeIn256ColoursAndInColourWithAlpha) {
    for (int iconId : {IDI_KPBOOK, IDI_KPBOOK_ALT}) {
        SCOPED_TRACE(iconId);
        ResourceBytes group = FindBytes(Self(), RT_GROUP_ICON, MAKEINTRESOURCEW(iconId));
        ASSERT_NE(group.data, nullptr);
        auto header = reinterpret_cast<const GroupIconHeader*>(group.data);
        std::set<std::pair<int, int>> found;
        for (int i = 0; i < header->count; ++i) {
            const GroupIconEntry& entry = header->entries[i];
            // One byte cannot hold 256, so that size is stored as 0.
            int size = entry.width ? entry.width : 256;
            // Collected as pairs in a set, so the order of the entries in the group does not
            // matter.
            found.insert({size, entry.bitCount});
            SCOPED_TRACE(size);
            SCOPED_TRACE(entry.bitCount);

            const ResourceBytes bytes = FindBytes(Self(), RT_ICON, MAKEINTRESOURCEW(entry.id));
            if (size == kLargeIconSize) {
                // The large frame is a PNG, as Windows keeps its large icons.
                ASSERT_GT(bytes.size, 8u);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data), 8), std::string("\x89PNG\r\n\x1a\n", 8));
                EXPECT_EQ(entry.bitCount, 32);
                // Dib does not read PNG data, so the pixel checks below are left to the smaller
                // sizes.
                continue;
            }
            Dib image(bytes);
            ASSERT_TRUE(image.Valid());
            EXPECT_EQ(image.Width(), size);
            EXPECT_EQ(image.header->biHeight, 2 * size);  // colour and mask
            EXPECT_EQ(image.BitCount(), entry.bitCount);
            // Picture rows are the upper half of the doubled height: (x, y) of the picture is
            // (x, y + size) of the whole.
            COLORREF orange = image.Pixel(size / 2, size + size / 10);
            // At size 48 this is (14, 72) of the whole image, and the orange point above is (24,
            // 52). Both lie in the picture's half and are scaled with the size, so they hit the
            // same part of the drawing each time.
            COLORREF page = image.Pixel(size * 3 / 10, size + size / 2);
            EXPECT_TRUE(IsOrange(orange)) << std::hex << orange;
            EXPECT_TRUE(IsWhiteish(page)) << std::hex << page;
            if (entry.bitCount == 32) {
                // These images carry their transparency in the alpha byte: 0 at the corner, 255 in
                // the middle.
                EXPECT_EQ(image.Alpha(0, size), 0);  // the rounded corner
                EXPECT_EQ(image.Alpha(size / 2, size + size / 2), 255);
            }
        }
        // One pair for the large size and two for each of the five others, 11 in all. Comparing
        // whole sets catches a missing image and an extra one alike.
        std::set<std::pair<int, int>> expected = {{kLargeIconSize, 32}};
        for (int size : kIconSizes)
            for (int bits : {8, 32}) expected.insert({size, bits});
        EXPECT_EQ(found, expected);

        // What the system picks for each size is that size.
        std::vector<int> sizes(std::begin(kIconSizes), std::end(kIconSizes));
        sizes.push_back(kLargeIconSize);
        for (int size : sizes) {
            SCOPED_TRACE(size);
            // Given the group's directory, the system returns the RT_ICON number it would use for
            // this size. The cast is needed because the function takes a pointer to non-const
            // bytes.
            int picked = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group.data), TRUE, size, size, LR_DEFAULTCOLOR);
            ASSERT_NE(picked, 0);
            // The large picture is a PNG and cannot be measured by Dib; the icon loaded below
            // covers its size.
            if (size != kLargeIconSize) {
                Dib image(FindBytes(Self(), RT_ICON, MAKEINTRESOURCEW(picked)));
                ASSERT_TRUE(image.Valid());
                EXPECT_EQ(image.Width(), size);
            }

            // Loaded without LR_SHARED, so the icon belongs to the test and is destroyed at the
            // end of this turn.
            HICON icon = static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, 0));
            ASSERT_NE(icon, nullptr);
            ICONINFO info = {};
            // GetIconInfo makes new copies of the bitmaps, which the caller must delete apart from
            // the icon itself.
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP mask = {};
            // The mask is measured because every icon has one, while hbmColor can be null.
            GetObjectW(info.hbmMask, sizeof(mask), &mask);
            EXPECT_EQ(mask.bmWidth, size);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
}

TEST(Icons, The256ColourImagesMaskTheCorners) {
    ResourceBytes group = FindBytes(Self(), RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_KPBOOK));
    ASSERT_NE(group.data, nullptr);
    auto header = reinterpret_cast<const GroupIconHeader*>(group.data);
    for (int i = 0; i < header->count; ++i) {
        const GroupIconEntry& entry = header->entries[i];
        // The 256-colour images have no alpha, so their transparency rests on the mask alone.
        if (entry.bitCount != 8) continue;
        SCOPED_TRACE(entry.width);
        ResourceBytes bytes = FindBytes(Self(), RT_ICON, MAKEINTRESOURCEW(entry.id));
        auto info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data);
        int size = info->biWidth;
        // The mask follows the header, the 256 palette entries and the colour rows. At size 16
        // with a 40-byte header that is 40 + 1024 + 16 * 16 = 1320 bytes in.
        const BYTE* mask = bytes.data + info->biSize + 256 * sizeof(RGBQUAD) + ((size * 8 + 31) / 32) * 4 * size;
        // One bit a pixel, with rows padded to 4 bytes: 4 bytes at size 16, 8 at size 48.
        int maskStride = ((size + 31) / 32) * 4;
        auto masked = [&](int x, int y) {  // (x, y) from the top
            // Rows are stored from the bottom up, and the leftmost pixel is the highest bit of its
            // byte: x = 0 shifts by 7, x = 7 by 0.
            return (mask[(size - 1 - y) * maskStride + x / 8] >> (7 - x % 8)) & 1;
        };
        // A set bit leaves the screen showing through, and a clear one draws the picture: the
        // opposite corners are set, the centre and the upper edge's middle are clear.
        EXPECT_EQ(masked(0, 0), 1);
        EXPECT_EQ(masked(size - 1, size - 1), 1);
        EXPECT_EQ(masked(size / 2, size / 2), 0);
        EXPECT_EQ(masked(size / 2, size / 8), 0);
    }
}

// --- Accelerators ---

TEST(Accelerators, MainTableHoldsItsNineKeys) {
    HACCEL table = LoadAcceleratorsW(Self(), MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
    ASSERT_NE(table, nullptr);
    // With no buffer the call returns only the number of keys, which sizes the vector for the real
    // copy.
    std::vector<ACCEL> keys(CopyAcceleratorTableW(table, nullptr, 0));
    ASSERT_EQ(CopyAcceleratorTableW(table, keys.data(), static_cast<int>(keys.size())), 9);
    // FNOINVERT is part of every entry's flags, so it has to be in the expected values too.
    const BYTE ctrl = FVIRTKEY | FCONTROL | FNOINVERT;
    const std::vector<std::tuple<BYTE, WORD, WORD>> expected = {
        {ctrl, 'N', ID_FILE_NEW}, {ctrl, 'O', ID_FILE_OPEN}, {ctrl, 'S', ID_FILE_SAVE_AS},
        {ctrl, 'E', ID_EDIT_SELECTED}, {ctrl, 'D', ID_DELETE_SELECTED}, {ctrl, 'R', ID_NEW_ENTRY},
        {ctrl, 'G', ID_NEW_GROUP}, {FVIRTKEY | FNOINVERT, VK_F1, ID_HELP_TOPIC},
        {FVIRTKEY | FALT | FNOINVERT, 'F', ID_FILE_MENU},  // the file-commands menu
    };
    std::vector<std::tuple<BYTE, WORD, WORD>> actual;
    // In a table kept as a resource, bit 0x80 marks the last entry. It is no key flag, so it is
    // cleared before comparing.
    for (const ACCEL& key : keys) actual.emplace_back(static_cast<BYTE>(key.fVirt & ~0x80), key.key, key.cmd);
    // Compared as vectors, so the order of the keys in the table counts as well.
    EXPECT_EQ(actual, expected);
    DestroyAcceleratorTable(table);
}

// --- Dialog templates ---

struct TemplateItem {
    DWORD style = 0, exStyle = 0;
    RECT rect = {};  // dialog units: left, top, right, bottom
    DWORD id = 0;
    std::wstring className;  // "Button", "Edit", "Static" for the predefined classes
    // Titles are not kept by the reader, so two controls that differ only in their text compare
    // equal. Class names are compared without regard to case, everything else exactly.
    bool operator==(const TemplateItem& o) const {
        return style == o.style && exStyle == o.exStyle && EqualRect(&rect, &o.rect) && id == o.id &&
               _wcsicmp(className.c_str(), o.className.c_str()) == 0;
    }
};
struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    int width = 0, height = 0;
    WORD pointSize = 0;
    std::wstring font;
    std::vector<TemplateItem> items;
};

// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items).
class TemplateReader {
public:
    // One reader serves one template: p only moves forward, and each read below starts where the
    // last one ended.
    explicit TemplateReader(const BYTE* data) : p(data) {}
    bool Read(DialogTemplate& out) {
        WORD version = Word(), signature = Word();
        // An extended template starts with version 1 and the signature 0xFFFF. A plain DLGTEMPLATE
        // has its style in these bytes and is rejected before anything is filled in.
        if (version != 1 || signature != 0xFFFF) return false;
        Dword();  // help id
        out.exStyle = Dword();
        out.style = Dword();
        WORD count = Word();
        // Read only to move past them. Leaving out any field here would shift every later one.
        Word(), Word();  // x, y
        out.width = static_cast<short>(Word());
        out.height = static_cast<short>(Word());
        SzOrOrd();  // menu
        SzOrOrd();  // class
        SzOrOrd();  // title
        // The font fields exist only when this style bit is set; read without it, they would
        // swallow the start of the first item.
        if (out.style & DS_SETFONT) {
            out.pointSize = Word();
            Word();  // weight
            // These two are single bytes, so they are skipped together instead of being read as
            // words.
            p += 2;  // italic, character set
            out.font = SzOrOrd();
        }
        for (WORD i = 0; i < count; ++i) {
            // Each item starts on a 4-byte boundary, while the strings and creation data before it
            // may end anywhere.
            Align();
            TemplateItem item;
            Dword();  // help id
            item.exStyle = Dword();
            item.style = Dword();
            short x = Word(), y = Word(), cx = Word(), cy = Word();
            // The template holds place and size; the rectangle holds edges. The main search box,
            // at 45, 7 with size 170 by 14, becomes {45, 7, 215, 21}.
            item.rect = {x, y, x + cx, y + cy};
            item.id = Dword();
            item.className = SzOrOrd();
            SzOrOrd();  // title
            // The right side is evaluated first, so p already stands behind the length word when
            // the length itself is added.
            p += Word();  // creation data
            out.items.push_back(item);
        }
        return true;
    }

private:
    // Copied out instead of read through a cast pointer, since p need not be aligned for the type.
    WORD Word() { WORD v; memcpy(&v, p, 2); p += 2; return v; }
    DWORD Dword() { DWORD v; memcpy(&v, p, 4); p += 4; return v; }
    // Rounds up to a multiple of 4: an address ending in 6 goes to 8, and one already on 8 stays
    // there.
    void Align() { p = reinterpret_cast<const BYTE*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t{3}); }
    // Reads one of three forms: a single 0 for nothing, 0xFFFF followed by a number, or a
    // zero-terminated string whose first character is the word already read. It must use up
    // exactly the right length, or all later fields are read from the wrong place.
    std::wstring SzOrOrd() {
        WORD first = Word();
        if (first == 0) return L"";
        if (first == 0xFFFF) {
            // Window classes known to the system are stored as these numbers and turned into names
            // here, so the tables below can give every class as text.
            switch (Word()) {
            case 0x80: return L"Button";
            case 0x81: return L"Edit";
            case 0x82: return L"Static";
            default: return L"#ordinal";
            }
        }
        std::wstring text(1, static_cast<wchar_t>(first));
        for (WORD c; (c = Word()) != 0;) text += static_cast<wchar_t>(c);
        return text;
    }
    const BYTE* p;
};

// A missing or unreadable template is reported here without stopping the caller, which goes on
// with what was read: at worst zero sizes and no items.
DialogTemplate LoadTemplate(int id) {
    DialogTemplate result;
    ResourceBytes bytes = FindBytes(Self(), RT_DIALOG, MAKEINTRESOURCEW(id));
    EXPECT_NE(bytes.data, nullptr) << id;
    if (bytes.data) {
        EXPECT_TRUE(TemplateReader(bytes.data).Read(result)) << id;
    }
    return result;
}

struct TwinCase {
    int leftToRight, rightToLeft;
    int width, height, rightToLeftHeight;
};
const TwinCase kTwins[] = {
    {IDD_MAIN, IDD_MAIN_RTL, 238, 185, 185},
    {IDD_ABOUT, IDD_ABOUT_RTL, 330, 196, 196},
    {IDD_CONVERT, IDD_CONVERT_RTL, 247, 156, 156},
    {IDD_VALIDATION, IDD_VALIDATION_RTL, 206, 81, 81},
    {IDD_ADD_MEMBERS, IDD_ADD_MEMBERS_RTL, 190, 281, 281},
    {IDD_IMPORT_EXPORT, IDD_IMPORT_EXPORT_RTL, 178, 268, 268},
    {IDD_IMPORT, IDD_IMPORT_RTL, 340, 246, 246},
    {IDD_MESSAGE, IDD_MESSAGE_RTL, 254, 120, 120},
    {IDD_ACTIVITY, IDD_ACTIVITY_RTL, 202, 52, 52},
    {IDD_ACTIVITY_BAR, IDD_ACTIVITY_BAR_RTL, 202, 31, 31},
};

TEST(DialogTemplates, EachRightToLeftTwinHasTheSameControlsMirrored) {
    for (const TwinCase& c : kTwins) {
        SCOPED_TRACE(c.leftToRight);
        DialogTemplate ltr = LoadTemplate(c.leftToRight), rtl = LoadTemplate(c.rightToLeft);
        EXPECT_EQ(ltr.width, c.width);
        EXPECT_EQ(ltr.height, c.height);
        EXPECT_EQ(rtl.width, c.width);
        EXPECT_EQ(rtl.height, c.rightToLeftHeight);
        for (const DialogTemplate* t : {&ltr, &rtl}) {
            EXPECT_EQ(t->font, L"MS Shell Dlg");
            EXPECT_EQ(t->pointSize, 8);
        }
        EXPECT_EQ(ltr.style, rtl.style);
        EXPECT_FALSE(ltr.exStyle & WS_EX_LAYOUTRTL);
        // The mirrored layout bit must be the only difference in the extended style.
        EXPECT_EQ(rtl.exStyle, ltr.exStyle | WS_EX_LAYOUTRTL);
        EXPECT_FALSE(ltr.items.empty());
        // Equal numbers are right for a mirrored twin: with WS_EX_LAYOUTRTL the system measures x
        // from the right edge, so the same rectangles come out as the mirror image.
        EXPECT_TRUE(ltr.items == rtl.items);
    }
}

// The entry and group dialogs' right-to-left templates differ where the language needs it: the
// entry labels are wider (the name and fax labels narrower), its number and address fields keep to
// the right edge (they read left to right there), the group's add and remove buttons trade places.
// Everything else is the left-to-right template mirrored.
TEST(DialogTemplates, EntryAndGroupTwinsDifferOnlyInTheirLabelsAndButtons) {
    // Returns a pointer into the template itself, because the callers change the control they
    // find.
    auto byId = [](DialogTemplate& t, DWORD id) -> TemplateItem* {
        for (TemplateItem& item : t.items)
            if (item.id == id) return &item;
        ADD_FAILURE() << "no control " << id;
        // Something to point at when the control is missing. The failure is already recorded, and
        // the caller can go on without a null check.
        static TemplateItem none;
        return &none;
    };
    {
        // The left-to-right template is changed step by step into what the other should be, then
        // all items are compared at once, so any difference not listed here fails.
        DialogTemplate ltr = LoadTemplate(IDD_ENTRY), rtl = LoadTemplate(IDD_ENTRY_RTL);
        EXPECT_EQ(rtl.exStyle, ltr.exStyle | WS_EX_LAYOUTRTL);
        const std::pair<DWORD, int> widths[] = {
            {IDC_ENTRY_NAME_LABEL, 122},  {IDC_ENTRY_FAX_LABEL, 122},   {IDC_ENTRY_ORGANIZATION_LABEL, 201},
            {IDC_ENTRY_PHONE_LABEL, 201}, {IDC_ENTRY_EMAIL_LABEL, 201}, {IDC_ENTRY_MAILBOX_LABEL, 201},
        };
        for (const auto& [id, width] : widths) {
            RECT& rect = byId(ltr, id)->rect;
            // Makes sure that the exception is a real one: a label that had the same width in both
            // templates would not belong in this list.
            EXPECT_NE(rect.right - rect.left, width) << id;
            // Only the right edge moves; the left one must be the same in both.
            rect.right = rect.left + width;
        }
        for (DWORD id : {IDC_ENTRY_FAX, IDC_ENTRY_PHONE, IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX}) {
            EXPECT_EQ(byId(ltr, id)->style & ES_RIGHT, 0u) << id;
            byId(ltr, id)->style |= ES_RIGHT;
        }
        EXPECT_TRUE(ltr.items == rtl.items);
    }
    {
        DialogTemplate ltr = LoadTemplate(IDD_GROUP), rtl = LoadTemplate(IDD_GROUP_RTL);
        EXPECT_EQ(rtl.exStyle, ltr.exStyle | WS_EX_LAYOUTRTL);
        // Only the places are exchanged. The ids stay where they are, so both templates must list
        // the two buttons in the same tab order.
        std::swap(byId(ltr, IDC_GROUP_ADD)->rect, byId(ltr, IDC_GROUP_REMOVE)->rect);
        EXPECT_TRUE(ltr.items == rtl.items);
    }
}

// What every picture button has in common: the dialog draws it, and it can be reached with Tab.
constexpr DWORD kImageButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

struct ControlCase {
    DWORD id;
    const wchar_t* className;
    RECT rect;        // dialog units: left, top, right, bottom
    // Only the bits named in a row are checked. Those in neither style nor notStyle may have
    // either value.
    DWORD style;      // these bits are set
    DWORD notStyle;   // and these are not
    DWORD exStyle;    // these extended bits are set
};
// In tab order: the label that names the search box comes before it, the file-commands button
// beside the search box after it.
const ControlCase kMainControls[] = {
    {IDC_MAIN_SEARCH_LABEL, L"Static", {7, 10, 43, 18}, WS_VISIBLE, WS_TABSTOP, 0},
    {IDC_MAIN_SEARCH, L"Edit", {45, 7, 215, 21}, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE, WS_DISABLED, 0},
    {IDC_MAIN_FILE_COMMANDS, L"Button", {217, 7, 232, 21}, kImageButton, WS_DISABLED, 0},
    {IDC_MAIN_LIST, WC_LISTVIEWW, {7, 28, 231, 126}, LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_VISIBLE,
     WS_DISABLED, WS_EX_CLIENTEDGE},
    // In the list's place, shown only while no book is open.
    {IDC_MAIN_START_TEXT, L"Static", {17, 36, 221, 68}, SS_CENTER, WS_VISIBLE | WS_TABSTOP, 0},
    {IDC_MAIN_START_DEFAULT, L"Button", {44, 72, 194, 86}, BS_PUSHBUTTON | WS_TABSTOP, WS_VISIBLE, 0},
    {IDC_MAIN_START_OPEN, L"Button", {44, 89, 194, 103}, BS_PUSHBUTTON | WS_TABSTOP, WS_VISIBLE, 0},
    {IDC_MAIN_START_NEW, L"Button", {44, 106, 194, 120}, BS_PUSHBUTTON | WS_TABSTOP, WS_VISIBLE, 0},
    {IDC_HELP_BUTTON, L"Button", {7, 129, 22, 143}, kImageButton, WS_DISABLED, 0},
    {IDC_MAIN_NEW_ENTRY, L"Button", {25, 129, 40, 143}, kImageButton | WS_DISABLED, 0, 0},
    {IDC_MAIN_NEW_GROUP, L"Button", {43, 129, 58, 143}, kImageButton | WS_DISABLED, 0, 0},
    {IDC_MAIN_EDIT, L"Button", {61, 129, 76, 143}, kImageButton | WS_DISABLED, 0, 0},
    {IDC_MAIN_DELETE, L"Button", {79, 129, 94, 143}, kImageButton | WS_DISABLED, 0, 0},
    {IDC_MAIN_ADD_TO_PERSONAL, L"Button", {97, 129, 112, 143}, kImageButton, WS_DISABLED, 0},
    {IDC_MAIN_CLOSE, L"Button", {181, 129, 231, 143}, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, WS_DISABLED, 0},
};
// The picture's rectangle, 330 by 196 units, is the whole size that kTwins expects of this dialog;
// the texts lie over it.
const ControlCase kAboutControls[] = {
    {IDC_ABOUT_PICTURE, L"Static", {0, 0, 330, 196}, SS_BITMAP | SS_REALSIZECONTROL | WS_VISIBLE, 0, 0},
    {IDC_ABOUT_TITLE, L"Static", {15, 81, 315, 110}, WS_VISIBLE, 0, 0},
    {IDC_ABOUT_VERSION, L"Static", {15, 125, 314, 138}, WS_VISIBLE, 0, 0},
    {IDC_ABOUT_COPYRIGHT, L"Static", {15, 153, 314, 165}, WS_VISIBLE, 0, 0},
    {IDC_ABOUT_NOTICE, L"Static", {15, 166, 314, 188}, WS_VISIBLE, 0, 0},
};
const ControlCase kConvertControls[] = {
    {IDC_CONVERT_YES, L"Button", {57, 135, 120, 149}, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 0},
    {IDC_CONVERT_NO, L"Button", {127, 135, 190, 149}, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 0},
    {IDC_HELP_BUTTON, L"Button", {5, 135, 20, 149}, kImageButton, 0, 0},
    {IDC_CONVERT_PICTURE, L"Static", {5, 15, 37, 47}, 0, WS_VISIBLE, 0},
    {IDC_CONVERT_QUESTION, L"Static", {51, 10, 237, 52}, WS_VISIBLE, 0, 0},
    {IDC_CONVERT_DETAILS, L"Static", {45, 63, 237, 117}, WS_VISIBLE, 0, 0},
};

struct LayoutCase {
    int id;
    const ControlCase* controls;
    // The array is passed as a bare pointer, so its length has to travel with it.
    size_t count;
    DWORD style, notStyle, exStyle;
};
const LayoutCase kLayouts[] = {
    // A sizing border and minimize and maximize boxes: the user gives the list more room.
    {IDD_MAIN, kMainControls, std::size(kMainControls),
     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_VISIBLE,
     WS_EX_APPWINDOW | WS_EX_ACCEPTFILES},
    {IDD_ABOUT, kAboutControls, std::size(kAboutControls), WS_POPUP | WS_CAPTION | WS_SYSMENU,
     WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE, 0},
    // No close box: Yes, No and help are the only ways out.
    {IDD_CONVERT, kConvertControls, std::size(kConvertControls), DS_MODALFRAME | WS_POPUP | WS_CAPTION,
     WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 0},
};

TEST(DialogTemplates, ControlsInTabOrderWithTheirPlacesAndStyles) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.id);
        DialogTemplate t = LoadTemplate(layout.id);
        // Masked on both sides: every named bit must be there, and others may be set as well.
        EXPECT_EQ(t.style & layout.style, layout.style);
        EXPECT_EQ(t.style & layout.notStyle, 0u);
        EXPECT_EQ(t.exStyle & layout.exStyle, layout.exStyle);
        // An ASSERT, since the loop below reads the items by the same index as the table. Matching
        // by index is also what checks the tab order.
        ASSERT_EQ(t.items.size(), layout.count);
        for (size_t i = 0; i < layout.count; ++i) {
            const ControlCase& c = layout.controls[i];
            const TemplateItem& item = t.items[i];
            SCOPED_TRACE(c.id);
            EXPECT_EQ(item.id, c.id);
            EXPECT_EQ(_wcsicmp(item.className.c_str(), c.className), 0) << item.className;  // any case will do
            EXPECT_TRUE(EqualRect(&item.rect, &c.rect));
            EXPECT_EQ(item.style & c.style, c.style);
            EXPECT_EQ(item.style & c.notStyle, 0u);
            EXPECT_EQ(item.exStyle & c.exStyle, c.exStyle);
            // The low four bits of a button's style are one number, not separate flags.
            // BS_DEFCOMMANDLINK, 0xF, contains all the bits of BS_OWNERDRAW, 0xB, so the bit test
            // above would let it pass; here the whole number is compared.
            if (item.className == L"Button" && (c.style & BS_TYPEMASK) == BS_OWNERDRAW) {
                EXPECT_EQ(item.style & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
            }
        }
    }
}

// FALSE for every message leaves all handling to the dialog manager, so what the tests see comes
// from the template alone.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The list view's window class must be registered before a dialog that contains one is created;
// otherwise creating the main dialog fails.
class CommonControls : public ::testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&init);
    }
};
// Initialising this constant registers the environment before the tests run. GoogleTest takes
// ownership of the object and deletes it, so it must not be freed here.
[[maybe_unused]] const auto* const kCommonControls = ::testing::AddGlobalTestEnvironment(new CommonControls);

// Every control of each dialog, made by the dialog manager from the template in either reading
// direction, sits where its dialog units put it, measured from the dialog's leading edge: the
// right-to-left dialog is the mirror image of the other.
TEST(DialogTemplates, DialogsMadeFromTheTemplatesPlaceEveryControlInBothDirections) {
    for (const LayoutCase& layout : kLayouts) {
        for (bool rightToLeft : {false, true}) {
            // The last branch stands for IDD_CONVERT. Another dialog added to kLayouts needs a
            // branch of its own, or it is paired with the conversion dialog's twin.
            int id = rightToLeft ? (layout.id == IDD_MAIN ? IDD_MAIN_RTL : layout.id == IDD_ABOUT ? IDD_ABOUT_RTL : IDD_CONVERT_RTL)
                                 : layout.id;
            SCOPED_TRACE(id);
            HWND dialog = CreateDialogParamW(Self(), MAKEINTRESOURCEW(id), nullptr, QuietDialogProc, 0);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ((GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rightToLeft);
            EXPECT_FALSE(IsWindowVisible(dialog));
            RECT dialogOnScreen;
            GetWindowRect(dialog, &dialogOnScreen);
            // In screen coordinates, which are not mirrored, so it serves both directions for the
            // check at the end.
            LONG middle = (dialogOnScreen.left + dialogOnScreen.right) / 2;

            for (size_t i = 0; i < layout.count; ++i) {
                const ControlCase& c = layout.controls[i];
                SCOPED_TRACE(c.id);
                HWND control = GetDlgItem(dialog, c.id);
                ASSERT_NE(control, nullptr);
                if (c.id == IDC_ABOUT_PICTURE) {
                    // The about box's picture keeps covering the whole box once it is shown.
                    UniqueGdiObject picture(LoadImageW(Self(), MAKEINTRESOURCEW(IDB_ABOUT_PICTURE), IMAGE_BITMAP, 0, 0, 0));
                    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.get()));
                    // Takes the picture away again before the block ends and its handle is
                    // deleted. The size checks below then show that neither message resized the
                    // control.
                    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, 0);
                }
                EXPECT_EQ(IsWindowEnabled(control) != 0, (c.style & WS_DISABLED) == 0);
                // The dialog manager converts the place and the size each on its own.
                RECT place = {c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top};
                // Width and height are passed in place of the right and bottom edges. With a
                // horizontal base unit of 6, left 7 and right 22 come to 10.5 and 33 pixels, while
                // 15 units of width come to 22.5, so a width taken from rounded edges could be a
                // pixel off.
                MapDialogRect(dialog, &place);
                RECT onScreen, inDialog;
                GetWindowRect(control, &onScreen);
                inDialog = onScreen;
                // Passing exactly two points makes the system treat them as a rectangle: for a
                // mirrored dialog it swaps left and right, so left stays the smaller value,
                // measured from the dialog's right edge.
                MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&inDialog), 2);
                EXPECT_EQ(inDialog.left, place.left);
                EXPECT_EQ(inDialog.top, place.top);
                EXPECT_EQ(inDialog.right - inDialog.left, place.right);
                EXPECT_EQ(inDialog.bottom - inDialog.top, place.bottom);
                // Controls that end in the leading half of the dialog appear on its left on
                // screen when reading left to right, and on its right otherwise.
                RECT client;
                GetClientRect(dialog, &client);
                // Controls that reach past the middle are left out, as they lie on both sides of
                // it or on the trailing one.
                if (place.left + place.right < client.right / 2) {
                    if (rightToLeft) {
                        EXPECT_GT(onScreen.left, middle);
                    } else {
                        EXPECT_LT(onScreen.right, middle);
                    }
                }
            }
            DestroyWindow(dialog);
        }
    }
}

// --- Build version and the shipped programs' own resources ---

TEST(BuildVersion, TextHoldsTheVersionNumbersTheBuildMarkAndTheDate) {
    std::wstring text = KPBOOK_BUILD_VERSION_TEXT;
    std::wsmatch match;
    // The groups are the four-part version, the build mark, and the year, month and day.
    // Everything has to match, so extra text before or after fails.
    ASSERT_TRUE(std::regex_match(text, match, std::wregex(LR"((\d+\.\d+\.\d+\.\d+) ([A-Z]) (\d{4})\.(\d{2})\.(\d{2}))")))
        << text;
    EXPECT_EQ(match[1].str(), TEXT(KORVIA_VERSION_TEXT));
#ifdef NDEBUG
    // The mark follows NDEBUG as this test was compiled, so the test and the header's text have to
    // come from the same kind of build.
    EXPECT_EQ(match[2].str(), L"R");
#else
    EXPECT_EQ(match[2].str(), L"D");
#endif
    EXPECT_GE(std::stoi(match[3].str()), 2024);
    int month = std::stoi(match[4].str()), day = std::stoi(match[5].str());
    // Only the ranges are checked here, not whether the month has that day.
    EXPECT_TRUE(month >= 1 && month <= 12) << month;
    EXPECT_TRUE(day >= 1 && day <= 31) << day;
    // The version exists both as one text and as four numbers; this keeps the two in step.
    EXPECT_EQ(std::wstring(TEXT(KORVIA_VERSION_TEXT)),
              std::to_wstring(KORVIA_VERSION_MAJOR) + L"." + std::to_wstring(KORVIA_VERSION_MINOR) + L"." +
                  std::to_wstring(KORVIA_VERSION_PATCH) + L"." + std::to_wstring(KORVIA_VERSION_BUILD));
}

// The shipping folder is a sibling of the tests' folder.
std::wstring ShippedProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + L"..\\out\\" + name;
}

std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    // The strings lie under a key made of language and code page in hexadecimal: 0409 is US
    // English, 04B0 is 1200, Unicode.
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The value found points into info and is copied on return. A missing string gives an empty
    // one, which then fails the caller's comparison.
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"";
    return value;
}

// Every file the package installs: the programs, the libraries and the text libraries.
struct ShippedFile {
    const wchar_t* path;  // below the shipping folder
    DWORD type;
};
const ShippedFile kShippedFiles[] = {
    {L"kpbook.exe", VFT_APP},
    {L"kspool.exe", VFT_APP},
    {L"kprint.exe", VFT_APP},
    {L"kutil.dll", VFT_DLL},
    {L"kcomms.dll", VFT_DLL},
    {L"kpbdb.dll", VFT_DLL},
    {L"Korvia\\Language Data\\V5.0\\en-US\\ktext.dll", VFT_DLL},
    {L"Korvia\\Language Data\\V5.0\\he-IL\\ktext.dll", VFT_DLL},
};

TEST(ProgramFiles, EveryShippedFileCarriesTheProductVersionAndName) {
    for (const ShippedFile& file : kShippedFiles) {
        const std::wstring name = file.path;
        // Shortened character by character for the failure message, which works because all the
        // paths are plain ASCII.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        std::wstring path = ShippedProgram(file.path);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // The size is 0 when the file is missing as well as when it has no version resource.
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The backslash alone names the root block, the fixed part. fixed points into info, so
        // info must outlive its use.
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // MAKELONG takes the low word first, hence minor before major: version 2.3 gives
        // 0x00020003.
        EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(KORVIA_VERSION_MINOR, KORVIA_VERSION_MAJOR)));
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(KORVIA_VERSION_BUILD, KORVIA_VERSION_PATCH)));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        EXPECT_EQ(fixed->dwFileType, file.type);
        EXPECT_EQ(VersionString(info, L"FileVersion"), TEXT(KORVIA_VERSION_TEXT));
        EXPECT_EQ(VersionString(info, L"ProductVersion"), TEXT(KORVIA_VERSION_TEXT));
        // For a name without a folder, find_last_of returns npos, and adding 1 wraps to 0, so the
        // whole name is compared. The text libraries come down to ktext.dll.
        EXPECT_EQ(VersionString(info, L"OriginalFilename"), name.substr(name.find_last_of(L'\\') + 1));
        EXPECT_EQ(VersionString(info, L"CompanyName"), L"Korvia");
        EXPECT_EQ(VersionString(info, L"ProductName"), TEXT(KORVIA_PRODUCT_NAME)) << "one name for everything shipped";
        EXPECT_FALSE(VersionString(info, L"FileDescription").empty());
    }
}

// The text of the manifest embedded in the shipped kpbook.exe; empty when there is none.
std::string KpbookManifest() {
    // Mapped as data only: none of the program's code runs and the libraries it needs are not
    // loaded, yet its resources can be found.
    UniqueModule program(LoadLibraryExW(ShippedProgram(L"kpbook.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!program) return {};
    ResourceBytes manifest = FindBytes(program.get(), RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    // Copied before the module is released at the end of the function. The size is given because
    // the resource has no terminating zero.
    return manifest.data ? std::string(reinterpret_cast<const char*>(manifest.data), manifest.size) : std::string();
}

TEST(ProgramFiles, KpbookManifestBringsCommonControls6) {
    std::wstring path = ShippedProgram(L"kpbook.exe");
    const std::string text = KpbookManifest();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(processorArchitecture="amd64" publicKeyToken="6595b64144ccf1df")"), std::string::npos);
    // The program's own identity in the manifest has to carry the same version as the build.
    EXPECT_NE(text.find(std::string(R"(version=")") + KORVIA_VERSION_TEXT + R"(" processorArchitecture="amd64")"),
              std::string::npos);

    // The activation context the system makes of it sends the program's loads of comctl32.dll
    // to version 6 of the common controls.
    ACTCTXW context = {};
    context.cbSize = sizeof(context);
    // lpSource names a program and not a manifest file, so the flag and the resource name tell the
    // system which resource inside it to read.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE activation = CreateActCtxW(&context);
    ASSERT_NE(activation, INVALID_HANDLE_VALUE);
    ULONG_PTR cookie = 0;
    // Active for this thread from here on; the cookie is needed to undo exactly this activation.
    ASSERT_TRUE(ActivateActCtx(activation, &cookie));
    ACTCTX_SECTION_KEYED_DATA redirection = {};
    redirection.cbSize = sizeof(redirection);
    // With no section named, the search goes through the active context, so it has to happen
    // between activation and deactivation.
    BOOL redirected = FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                               L"comctl32.dll", &redirection);
    // Undone before the checks below, since a failing ASSERT would otherwise leave the context
    // active for later tests.
    DeactivateActCtx(0, cookie);
    EXPECT_TRUE(redirected);
    if (redirected) {
        SIZE_T needed = 0;
        // Names the assembly in the context that supplies comctl32.dll, so the query below
        // describes that one.
        DWORD index = redirection.ulAssemblyRosterIndex;
        // Called without a buffer only to learn the size needed. It is expected to fail, so its
        // result is not checked.
        QueryActCtxW(0, activation, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(QueryActCtxW(0, activation, &index, AssemblyDetailedInformationInActivationContext, buffer.data(),
                                 buffer.size(), &needed));
        auto assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
        // The structure holds pointers to its strings, which lie in the same buffer. A null one
        // becomes an empty string, because std::wstring cannot be made from null.
        std::wstring identity = assembly->lpAssemblyEncodedAssemblyIdentity ? assembly->lpAssemblyEncodedAssemblyIdentity : L"";
        EXPECT_NE(identity.find(L"Microsoft.Windows.Common-Controls,"), std::wstring::npos) << identity;
        EXPECT_NE(identity.find(L"processorArchitecture=\"amd64\""), std::wstring::npos) << identity;
        // Only the start of the number is compared, since the rest depends on the Windows version
        // the test runs on.
        EXPECT_NE(identity.find(L"version=\"6.0."), std::wstring::npos) << identity;
    }
    ReleaseActCtx(activation);
}

// Drawn for each screen's scale: per-monitor v2, with the older per-monitor flag for systems
// that do not know it.
TEST(ProgramFiles, KpbookManifestAsksForPerMonitorScaling) {
    const std::string text = KpbookManifest();
    ASSERT_FALSE(text.empty());
    // The system takes the first value of the list that it knows. The whole element is compared as
    // text, so a change of spacing in the manifest fails too.
    EXPECT_NE(text.find(R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)"),
              std::string::npos) << text;
    // The older element, which Windows ignores where it understands dpiAwareness; "true/pm" asks
    // for scaling for each monitor.
    EXPECT_NE(text.find(R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)"),
              std::string::npos);
}

}  // namespace
