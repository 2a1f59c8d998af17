// TPictureInfo defaults, the item-record tag table and the two colour tables.
#include "project/PictureInfo.h"

#include "platform/Random.h"
#include "project/RecordFields.h"

// Builds the starting state of one show item and lays out how a stored item record overwrites it.
// The constructor fills the defaults, some of them drawn from the caller's random source through
// the two colour tables; ApplyRecord must come afterwards, because it only touches the fields
// whose tags occur in the record. It splits the record into tag and value pairs and hands each to
// the tag table, whose rows lead to the members. The colour tables, the effect text and the tag
// table are shared by all items and never change once built.
const QByteArray DefaultNotes;

// Entries are packed with red lowest: RGBColor(255, 0, 128) gives 0x008000FF. The extern
// declaration in the header is what gives this const array external linkage, so the include has to
// stay. The size must agree with the bound 13 passed to random in the constructor.
const std::array<ColorRef, 13> ShowPalette = {
    RGBColor(0, 0, 0),       RGBColor(0, 128, 0),     RGBColor(128, 128, 0), RGBColor(0, 128, 128),
    RGBColor(255, 0, 0),     RGBColor(0, 255, 0),     RGBColor(255, 255, 0), RGBColor(255, 0, 255),
    RGBColor(0, 255, 255),   RGBColor(255, 0, 128),   RGBColor(192, 220, 192), RGBColor(166, 202, 240),
    RGBColor(128, 0, 0),
};

// The outer second brace opens the array inside std::array; without it the first pair would be
// taken for the whole array and the list would not compile.
const std::array<GradientPair, 13> GradientPairs = {{
    {RGBColor(255, 255, 255), RGBColor(0, 255, 255)},
    {RGBColor(255, 255, 0), RGBColor(255, 0, 128)},
    {RGBColor(255, 255, 128), RGBColor(0, 255, 255)},
    {RGBColor(255, 128, 0), RGBColor(255, 128, 255)},
    {RGBColor(0, 255, 255), RGBColor(128, 0, 255)},
    {RGBColor(0, 255, 0), RGBColor(0, 0, 0)},
    {RGBColor(255, 128, 0), RGBColor(255, 255, 0)},
    {RGBColor(0, 128, 255), RGBColor(255, 0, 255)},
    {RGBColor(0, 255, 64), RGBColor(255, 255, 0)},
    {RGBColor(0, 128, 255), RGBColor(128, 255, 128)},
    {RGBColor(255, 0, 128), RGBColor(0, 255, 64)},
    {RGBColor(0, 128, 0), RGBColor(0, 255, 255)},
    {RGBColor(255, 128, 0), RGBColor(0, 0, 0)},
}};

namespace {
// One shared text for every item that keeps the default: items cost no copy of it.
const QByteArray& allEffectNumbers()
{
    // Built on the first call only, then kept for the rest of the run.
    static const QByteArray list = [] {
        QByteArray text;
        // 160 is included, matching the upper bound in the row for tag 36. The text comes to 10 x
        // 2 + 90 x 3 + 61 x 4 = 534 bytes, within that row's 1024.
        for (int n = 0; n <= 160; ++n) {
            text += QByteArray::number(n);
            // The last number gets its separator too, the same form as the BackKinds default
            // "0;1;2;".
            text += ';';
        }
        return text;
    }();
    return list;
}
} // namespace

// Every item takes five draws whatever its record holds, since the record is applied later. An
// item's random defaults therefore depend on its place in the show, not on the settings of the
// items before it.
TPictureInfo::TPictureInfo(gf::RandomSource& random)
{
    Notes = DefaultNotes;
    EffectList = allEffectNumbers();
    // Point sizes count only while Height is 0. No tag sets PointSize, so a record changes the
    // size by giving a Height.
    CaptionFont.PointSize = 18;
    NotesFont.PointSize = 12;
    // The order of these draws is part of the show's reproducibility under a fixed seed.
    CaptionFont.Color = ShowPalette[random(13)];
    NotesFont.Color = ShowPalette[random(13)];
    BackColor = ShowPalette[random(13)];
    // One draw picks both ends, so the two colours always belong together. The bound is 8, not 13,
    // which keeps this default to the first eight pairs.
    const GradientPair& pair = GradientPairs[random(8)];
    GradientFrom = pair.From;
    GradientTo = pair.To;
    // With draws of 0 to 19 this gives 20 to 39 tiles.
    TileCount = 20 + random(20);
}

// An empty record leaves the item with all its defaults.
void TPictureInfo::ApplyRecord(QByteArrayView record)
{
    // Fields are applied straight to this item as they are met, so an exception midway leaves the
    // earlier ones set.
    gf::records::forEachField(record, [this](int tag, QByteArrayView value) {
        gf::records::applyField(gf::records::itemFields(), *this, tag, value);
    });
}

namespace gf::records {

// Tag numbers are the stored format: renumbering a row would misread existing shows. Tags 9 and 19
// are also written out in TProjectInfo::ItemFontCodePage, which scans for the font character sets
// without this table, so they must change together.
const std::vector<FieldDef<TPictureInfo>>& itemFields()
{
    using P = TPictureInfo;
    using K = FieldKind;
    using Ref = FieldDef<P>::Ref;
    // The numbers after the accessor are the text length, then the lowest and highest value; 15
    // for a style is all four FontStyleBit values, 1 + 2 + 4 + 8. Accessors capture nothing and
    // point into the item passed in, which lets one table serve every item. Rows 4 and 18 name no
    // member. GradientStyle has no row because the show engine chooses it per showing.
    static const std::vector<FieldDef<P>> table = {
        {1, "PayloadIndex", K::Int, [](P& p) -> Ref { return &p.PayloadIndex; }, 0, 0},
        {2, "FileName", K::Text, [](P& p) -> Ref { return &p.FileName; }, 255},
        {3, "PayloadSize", K::Int, [](P& p) -> Ref { return &p.PayloadSize; }, 0, 0},
        {4, nullptr, K::Bool, nullptr},
        {5, "Transparent", K::Bool, [](P& p) -> Ref { return &p.Transparent; }},
        {6, "PlayMusic", K::Bool, [](P& p) -> Ref { return &p.PlayMusic; }},
        {7, "ShowCaption", K::Bool, [](P& p) -> Ref { return &p.ShowCaption; }},
        {8, "Caption", K::Text, [](P& p) -> Ref { return &p.Caption; }, 100},
        {9, "CaptionFont.Charset", K::Int, [](P& p) -> Ref { return &p.CaptionFont.Charset; }, 0, 0, 255},
        {10, "CaptionFont.Color", K::Color, [](P& p) -> Ref { return &p.CaptionFont.Color; }},
        {11, "CaptionFont.Height", K::Int, [](P& p) -> Ref { return &p.CaptionFont.Height; }, 0, -1000, 1000},
        {12, "CaptionFont.Name", K::Text, [](P& p) -> Ref { return &p.CaptionFont.Name; }},
        {13, "CaptionFont.Style", K::Style, [](P& p) -> Ref { return &p.CaptionFont.Style; }, 0, 0, 15},
        {14, "CaptionPos", K::Int, [](P& p) -> Ref { return &p.CaptionPos; }, 0, 0, 9},
        {15, "CaptionX", K::Int, [](P& p) -> Ref { return &p.CaptionX; }, 0, -100000, 100000},
        {16, "CaptionY", K::Int, [](P& p) -> Ref { return &p.CaptionY; }, 0, -100000, 100000},
        {17, "ShowNotes", K::Bool, [](P& p) -> Ref { return &p.ShowNotes; }},
        {18, nullptr, K::Bool, nullptr},
        {19, "NotesFont.Charset", K::Int, [](P& p) -> Ref { return &p.NotesFont.Charset; }, 0, 0, 255},
        {20, "NotesFont.Color", K::Color, [](P& p) -> Ref { return &p.NotesFont.Color; }},
        {21, "NotesFont.Height", K::Int, [](P& p) -> Ref { return &p.NotesFont.Height; }, 0, -1000, 1000},
        {22, "NotesFont.Name", K::Text, [](P& p) -> Ref { return &p.NotesFont.Name; }},
        {23, "NotesFont.Style", K::Style, [](P& p) -> Ref { return &p.NotesFont.Style; }, 0, 0, 15},
        {24, "Notes", K::Text, [](P& p) -> Ref { return &p.Notes; }, 4096},
        {25, "NotesPos", K::Int, [](P& p) -> Ref { return &p.NotesPos; }, 0, 0, 9},
        {26, "NotesX", K::Int, [](P& p) -> Ref { return &p.NotesX; }, 0, -100000, 100000},
        {27, "NotesY", K::Int, [](P& p) -> Ref { return &p.NotesY; }, 0, -100000, 100000},
        {33, "EffectsOn", K::Bool, [](P& p) -> Ref { return &p.EffectsOn; }},
        {34, "RandomEffects", K::Bool, [](P& p) -> Ref { return &p.RandomEffects; }},
        {35, "EffectSpeed", K::Int, [](P& p) -> Ref { return &p.EffectSpeed; }, 0, 1, 10000},
        {36, "EffectList", K::NumberList, [](P& p) -> Ref { return &p.EffectList; }, 1024, 0, 160},
        {45, "PictureType", K::Int, [](P& p) -> Ref { return &p.PictureType; }, 0, 1, 255},
        {46, "BackKinds", K::NumberList, [](P& p) -> Ref { return &p.BackKinds; }, 10, 0, 2},
        {47, "BackColor", K::Color, [](P& p) -> Ref { return &p.BackColor; }},
        {48, "GradientFrom", K::Color, [](P& p) -> Ref { return &p.GradientFrom; }},
        {49, "GradientTo", K::Color, [](P& p) -> Ref { return &p.GradientTo; }},
        {50, "GradientStyles", K::NumberList, [](P& p) -> Ref { return &p.GradientStyles; }, 50, 0, 11},
        {52, "ItemKind", K::Int, [](P& p) -> Ref { return &p.ItemKind; }, 0, 0, 2},
        {53, "VideoSize", K::Int, [](P& p) -> Ref { return &p.VideoSize; }, 0, 0, 5},
        {54, "FlashAlignMode", K::Int, [](P& p) -> Ref { return &p.FlashAlignMode; }, 0, 0, 15},
        {55, "FlashScaleMode", K::Int, [](P& p) -> Ref { return &p.FlashScaleMode; }, 0, 0, 3},
        {56, "FlashBackColor", K::Color, [](P& p) -> Ref { return &p.FlashBackColor; }},
        {57, "BackPictureSources", K::NumberList, [](P& p) -> Ref { return &p.BackPictureSources; }, 10, 0, 2},
        {58, "BackPictureChoices", K::NumberList, [](P& p) -> Ref { return &p.BackPictureChoices; }, 300, 0, 100000},
        {59, "RandomGradient", K::Bool, [](P& p) -> Ref { return &p.RandomGradient; }},
        {60, "RandomBackColor", K::Bool, [](P& p) -> Ref { return &p.RandomBackColor; }},
        {61, "BackPictureLayout", K::Int, [](P& p) -> Ref { return &p.BackPictureLayout; }, 0, 0, 3},
        {62, "TileCount", K::Int, [](P& p) -> Ref { return &p.TileCount; }, 0, 1, 10000},
        {63, "BackgroundOnly", K::Bool, [](P& p) -> Ref { return &p.BackgroundOnly; }},
        {64, "RandomTileCount", K::Bool, [](P& p) -> Ref { return &p.RandomTileCount; }},
        {65, "CaptionFit", K::Bool, [](P& p) -> Ref { return &p.CaptionFit; }},
    };
    return table;
}

} // namespace gf::records
