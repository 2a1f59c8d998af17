// Picture staging on its own: items are external picture files in a temporary folder, the
// run window's images are a plain ShowImages, and messages are collected instead of shown.
#include "platform/Errors.h"
#include "platform/Random.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "show/Staging.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <set>

namespace {

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "staging_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

QRgb px(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

QImage solid(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Columns of distinct colours, so stretched copies and tiles can be told apart.
QImage columns(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / std::max(w - 1, 1), (y * 255) / std::max(h - 1, 1), 128));
    return image;
}

// Bounding box of the pixels of image that differ from background.
QRect ink(const QImage& image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (px(image, x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

class Staging : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        project = std::make_unique<TProjectInfo>(dir.filePath("absent.scr"), dir.path());
        project->PicturesEmbedded = false;
        project->RandomPosition = false;
        project->ShowMode = 0;
        project->PictureSizeMode = 1;
        project->Texts[44] = "Missing background %s!";
        resize(1024, 768);
        staging = std::make_unique<PictureStaging>(*project, images, showList, backList, random, false,
                                             [this](const QString& text) { messages << text; });
    }

    void resize(int w, int h)
    {
        images.ShowWidth = w;
        images.ShowHeight = h;
        images.imgBK = solid(w, h, kBlack);
        images.pbShow = solid(w, h, kBlack);
        images.imgTemp = solid(w, h, kBlack);
    }

    // A picture item whose file holds image (saved as PNG), or no file when image is null.
    TPictureInfo* addItem(const QImage& image, const char* name = nullptr)
    {
        const int index = static_cast<int>(project->Items.size());
        auto item = std::make_unique<TPictureInfo>(random);
        const QString path = dir.filePath(name ? QString::fromLatin1(name)
                                               : QStringLiteral("item%1.png").arg(index));
        if (!image.isNull()) {
            EXPECT_TRUE(image.save(path, "PNG"));
        }
        item->PayloadIndex = index;
        item->FileName = path.toLocal8Bit();
        item->ShowCaption = false;
        item->ShowNotes = false;
        item->BackKinds = "0;";
        item->RandomBackColor = false;
        item->BackColor = RGBColor(0, 0, 0);
        TPictureInfo* raw = item.get();
        project->Items.push_back(std::move(item));
        return raw;
    }

    QTemporaryDir dir;
    gf::RandomSource random;
    std::unique_ptr<TProjectInfo> project;
    ShowImages images;
    std::vector<TPictureInfo*> showList;
    std::vector<TPictureInfo*> backList;
    QStringList messages;
    std::unique_ptr<PictureStaging> staging;
};

// --- picture size and place ---------------------------------------------------------------

TEST_F(Staging, SizeModesFitFillAndStretch)
{
    struct Case {
        bool preview;
        QSize area, picture;
        int mode;
        QSize staged;
    };
    const Case cases[] = {
        {false, {1024, 768}, {4000, 3000}, 1, {957, 718}},  // fitted into 974 x 718
        {false, {1024, 768}, {500, 400}, 1, {500, 400}},    // never enlarged
        {true, {152, 112}, {400, 300}, 1, {144, 108}},      // preview: fitted into 148 x 108
        {false, {1024, 768}, {1000, 600}, 2, {1024, 768}},
        {false, {1024, 768}, {300, 900}, 3, {1024, 768}},
        {false, {1024, 768}, {300, 900}, 0, {300, 900}},    // other modes keep the size
    };
    for (const Case& c : cases) {
        resize(c.area.width(), c.area.height());
        staging->SetPreview(c.preview);
        project->PictureSizeMode = c.mode;
        TPictureInfo* item = addItem(solid(c.picture.width(), c.picture.height(), kWhite));
        staging->LoadPicture(*item);
        EXPECT_EQ(images.imgPicture.size(), c.staged) << "mode " << c.mode;
        EXPECT_EQ(images.PictureLeft, (c.area.width() - c.staged.width()) / 2);
        EXPECT_EQ(images.PictureTop, (c.area.height() - c.staged.height()) / 2);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Staging, FillModeCropsAtTheTopLeftAndBlackensBeyondThePicture)
{
    project->PictureSizeMode = 2;
    // 1000 x 600 on 1024 x 768: the region is 800 x 600, red up to x = 500, then blue.
    QImage split = solid(1000, 600, qRgb(255, 0, 0));
    for (int y = 0; y < 600; ++y)
        for (int x = 500; x < 1000; ++x)
            split.setPixel(x, y, qRgb(0, 0, 255));
    staging->LoadPicture(*addItem(split));
    EXPECT_EQ(px(images.imgPicture, 600, 300), qRgb(255, 0, 0));  // 500 * 1024 / 800 = 640
    EXPECT_EQ(px(images.imgPicture, 700, 300), qRgb(0, 0, 255));

    // 1000 x 990: the region is 1320 x 990, wider than the picture.
    staging->LoadPicture(*addItem(solid(1000, 990, kWhite)));
    EXPECT_EQ(images.imgPicture.size(), QSize(1024, 768));
    EXPECT_EQ(px(images.imgPicture, 100, 400), kWhite);
    EXPECT_EQ(px(images.imgPicture, 1000, 400), kBlack);  // beyond 1000 * 1024 / 1320 = 776
}

TEST_F(Staging, RandomPositionStaysOnTheAreaAndRepeatsWithTheSeed)
{
    project->RandomPosition = true;
    TPictureInfo* item = addItem(solid(300, 200, kWhite));
    std::set<std::pair<int, int>> places;
    for (int round = 0; round < 2; ++round) {
        random.Seed(99);
        for (int i = 0; i < 6; ++i) {
            staging->LoadPicture(*item);
            EXPECT_GE(images.PictureLeft, 0);
            EXPECT_LT(images.PictureLeft, 1024 - 300);
            EXPECT_GE(images.PictureTop, 0);
            EXPECT_LT(images.PictureTop, 768 - 200);
            places.insert({images.PictureLeft, images.PictureTop});
        }
    }
    EXPECT_EQ(places.size(), 6u);  // six different places, the same six again

    project->PictureSizeMode = 3;  // exactly as large as the area: Random(0) = 0
    staging->LoadPicture(*item);
    EXPECT_EQ(QPoint(images.PictureLeft, images.PictureTop), QPoint(0, 0));
}

TEST_F(Staging, TransparentPicturesTakeTheBackgroundBeneath)
{
    QImage picture = solid(10, 10, qRgb(0, 255, 0));
    picture.setPixel(5, 5, qRgb(0, 0, 255));
    TPictureInfo* item = addItem(picture);
    item->Transparent = true;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            images.imgBK.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 9));
    staging->LoadPicture(*item);
    ASSERT_EQ(QPoint(images.PictureLeft, images.PictureTop), QPoint(507, 379));
    EXPECT_EQ(px(images.imgPicture, 0, 0), qRgb(507 & 0xFF, 379 & 0xFF, 9));
    EXPECT_EQ(px(images.imgPicture, 9, 9), qRgb(516 & 0xFF, 388 & 0xFF, 9));
    EXPECT_EQ(px(images.imgPicture, 5, 5), qRgb(0, 0, 255));
}

TEST_F(Staging, AMissingPictureKeepsThePreviousOneAndSaysSo)
{
    staging->LoadPicture(*addItem(solid(100, 50, kWhite)));
    const QImage previous = images.imgPicture;
    TPictureInfo* missing = addItem(QImage(), "gone.jpg");
    staging->LoadPicture(*missing);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("File not found : ") + dir.filePath("gone.jpg"));
    EXPECT_EQ(images.imgPicture, previous);
    EXPECT_EQ(QPoint(images.PictureLeft, images.PictureTop), QPoint(462, 359));
}

TEST_F(Staging, AFirstPictureThatFailsRevealsTheBackgroundAlone)
{
    TPictureInfo* missing = addItem(QImage(), "gone.png");
    missing->BackColor = RGBColor(0, 0, 200);
    showList.push_back(missing);
    staging->PreparePicture(0);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(images.imgPicture, images.imgBK);
    EXPECT_EQ(QPoint(images.PictureLeft, images.PictureTop), QPoint(0, 0));
    EXPECT_EQ(px(images.pbShow, 10, 10), qRgb(0, 0, 200));
}

TEST_F(Staging, APrefetchedPictureIsStagedOnlyForTheAreaItWasMadeFor)
{
    TPictureInfo* item = addItem(columns(400, 300));
    showList.push_back(item);
    staging->LoadPicture(*item);
    const QImage expected = images.imgPicture;

    // Read and decoded ahead: staging needs the file no longer.
    staging->PrefetchPicture(0);
    ASSERT_TRUE(QFile::remove(QString::fromLocal8Bit(item->FileName)));
    staging->LoadPicture(*item);
    EXPECT_EQ(images.imgPicture, expected);
    EXPECT_TRUE(messages.isEmpty());

    // Made for another area: read again at the new size.
    EXPECT_TRUE(columns(1600, 1200).save(QString::fromLocal8Bit(item->FileName), "PNG"));
    staging->PrefetchPicture(0);
    resize(800, 600);
    staging->LoadPicture(*item);
    EXPECT_EQ(images.imgPicture.size(), QSize(733, 550));  // fitted into 800 x 600, not 1024 x 768

    // A picture that cannot be decoded fails when it is staged, as without the prefetch.
    QFile damaged(QString::fromLocal8Bit(item->FileName));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("\x89PNG\r\n\x1a\n not a picture");
    damaged.close();
    staging->PrefetchPicture(0);
    EXPECT_ANY_THROW(staging->LoadPicture(*item));
}

// --- backgrounds -----------------------------------------------------------------------------

TEST_F(Staging, ColourBackgroundsFillEveryPixel)
{
    TPictureInfo* item = addItem(QImage());
    item->BackColor = RGBColor(12, 34, 56);
    staging->PaintBackground(*item);
    EXPECT_EQ(images.imgBK, solid(1024, 768, qRgb(12, 34, 56)));

    item->RandomBackColor = true;
    std::set<QRgb> seen;
    for (int i = 0; i < 40; ++i) {
        staging->PaintBackground(*item);
        const QRgb c = px(images.imgBK, 0, 0);
        EXPECT_EQ(images.imgBK, solid(1024, 768, c));
        seen.insert(c);
    }
    std::set<QRgb> palette;
    for (ColorRef c : ShowPalette)
        palette.insert(qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    for (QRgb c : seen)
        EXPECT_TRUE(palette.count(c));
    EXPECT_GT(seen.size(), 5u);

    item->BackKinds = "";  // no piece: kind 0
    item->RandomBackColor = false;
    staging->PaintBackground(*item);
    EXPECT_EQ(px(images.imgBK, 1023, 767), qRgb(12, 34, 56));

    item->BackKinds = "7;";  // unknown kind: the previous background stays
    staging->PaintBackground(*item);
    EXPECT_EQ(px(images.imgBK, 1023, 767), qRgb(12, 34, 56));
}

TEST_F(Staging, GradientBackgroundsRecordTheirStyle)
{
    TPictureInfo* item = addItem(QImage());
    item->BackKinds = "2;";
    item->GradientStyles = " 3;";
    item->RandomGradient = false;
    item->GradientFrom = RGBColor(255, 0, 0);
    item->GradientTo = RGBColor(0, 0, 255);
    staging->PaintBackground(*item);
    EXPECT_EQ(item->GradientStyle, 3);
    QImage expected = solid(1024, 768, kBlack);
    PaintGradient(item->GradientFrom, item->GradientTo, 3, expected);
    EXPECT_EQ(images.imgBK, expected);
    EXPECT_EQ(px(images.imgBK, 0, 0), qRgb(0, 0, 255));
}

TEST_F(Staging, DesktopBackgroundIsCopiedFullScreenAndStretchedInThePreview)
{
    QImage desktop = solid(1024, 768, qRgb(200, 0, 0));
    for (int y = 0; y < 768; ++y)
        for (int x = 512; x < 1024; ++x)
            desktop.setPixel(x, y, qRgb(0, 200, 0));
    images.imgDesktop = desktop;
    TPictureInfo* item = addItem(QImage());
    item->BackKinds = "1;";
    item->BackPictureSources = "0;";
    staging->PaintBackground(*item);
    EXPECT_EQ(images.imgBK, desktop);

    resize(152, 112);
    staging->SetPreview(true);
    staging->PaintBackground(*item);
    EXPECT_EQ(images.imgBK.size(), QSize(152, 112));
    EXPECT_EQ(px(images.imgBK, 10, 50), qRgb(200, 0, 0));
    EXPECT_EQ(px(images.imgBK, 140, 50), qRgb(0, 200, 0));
}

TEST_F(Staging, ShowPictureSourceWithoutPicturesIsBlack)
{
    TPictureInfo* flash = addItem(QImage());
    flash->ItemKind = ikFlash;
    showList.push_back(flash);
    EXPECT_EQ(staging->PickShowPicture(), nullptr);
    flash->BackKinds = "1;";
    flash->BackPictureSources = "1;";
    images.imgBK.fill(kWhite);
    staging->PaintBackground(*flash);
    EXPECT_EQ(images.imgBK, solid(1024, 768, kBlack));

    TPictureInfo* picture = addItem(solid(8, 8, kWhite));
    showList.push_back(picture);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(staging->PickShowPicture(), picture);
}

TEST_F(Staging, ChosenBackgroundPicturesNeedBlankNumberSemicolon)
{
    for (int i = 0; i < 4; ++i)
        backList.push_back(addItem(QImage()));
    TPictureInfo* item = addItem(QImage());
    struct Case {
        const char* choices;
        std::set<int> allowed;  // empty: none
    };
    const Case cases[] = {
        {" 0; 3;", {0, 3}}, {" 2;", {2}}, {"0;3;", {}}, {" 12;", {}}, {"", {}}, {" 1;x 2", {1}},
    };
    for (const Case& c : cases) {
        item->BackPictureChoices = c.choices;
        std::set<int> picked;
        for (int i = 0; i < 30; ++i) {
            TPictureInfo* p = staging->PickChosenBackPicture(*item);
            if (p)
                picked.insert(static_cast<int>(std::find(backList.begin(), backList.end(), p) - backList.begin()));
            else
                picked.insert(-1);
        }
        EXPECT_EQ(picked, c.allowed.empty() ? std::set<int>{-1} : c.allowed) << c.choices;
    }
    backList.clear();
    item->BackPictureChoices = " 0;";
    EXPECT_EQ(staging->PickChosenBackPicture(*item), nullptr);
}

TEST_F(Staging, TilesAreSizedFromTheTileCount)
{
    struct Case {
        QSize picture;
        bool random;
        int count;
        QSize tile;
    };
    const Case cases[] = {
        {{400, 300}, false, 20, {21, 16}},  // 400 / 20 + 1; 300 * 21 / 400 = 15.75
        {{200, 100}, false, 20, {16, 8}},   // 11, raised to 16
        {{400, 300}, false, 0, {401, 301}}, // a count of 0 tiles the picture once across
    };
    for (const Case& c : cases) {
        TPictureInfo* picture = addItem(columns(c.picture.width(), c.picture.height()));
        staging->PaintBackPicture(picture, 2, c.random, c.count);
        const QImage& bk = images.imgBK;
        const int tw = c.tile.width();
        const int th = c.tile.height();
        int mismatches = 0;
        for (int y = 0; y + th < bk.height(); y += 7)
            for (int x = 0; x + tw < bk.width(); x += 3)
                mismatches += px(bk, x, y) != px(bk, x + tw, y) || px(bk, x, y) != px(bk, x, y + th);
        EXPECT_EQ(mismatches, 0) << c.picture.width() << " / " << c.count;
        if (tw < bk.width()) {
            EXPECT_NE(px(bk, tw - 1, 0), px(bk, tw, 0));  // a new tile starts at tw
        }
    }
}

TEST_F(Staging, CentredAndStretchedBackgroundPictures)
{
    TPictureInfo* small = addItem(solid(100, 60, kWhite));
    images.imgBK.fill(qRgb(1, 2, 3));
    staging->PaintBackPicture(small, 1, false, 20);
    EXPECT_EQ(ink(images.imgBK, kBlack), QRect(462, 354, 100, 60));

    TPictureInfo* large = addItem(solid(2048, 768, kWhite));
    staging->PaintBackPicture(large, 1, false, 20);
    EXPECT_EQ(ink(images.imgBK, kBlack), QRect(0, 192, 1024, 384));

    staging->PaintBackPicture(small, 0, false, 20);
    EXPECT_EQ(images.imgBK, solid(1024, 768, kWhite));

    // Layout 3 is one of the other three at random.
    TPictureInfo* striped = addItem(columns(100, 60));
    QImage layouts[3];
    for (int layout = 0; layout < 3; ++layout) {
        staging->PaintBackPicture(striped, layout, false, 20);
        layouts[layout] = images.imgBK;
    }
    std::set<int> used;
    for (int i = 0; i < 12; ++i) {
        staging->PaintBackPicture(striped, 3, false, 20);
        const int which = static_cast<int>(std::find(std::begin(layouts), std::end(layouts), images.imgBK) -
                                           std::begin(layouts));
        EXPECT_LT(which, 3);
        used.insert(which);
    }
    EXPECT_EQ(used.size(), 3u);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Staging, AMissingBackgroundPictureKeepsTheBackgroundAndUsesTheShowsText)
{
    images.imgBK.fill(qRgb(7, 8, 9));
    TPictureInfo* missing = addItem(QImage(), "bg.png");
    staging->PaintBackPicture(missing, 0, false, 20);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Missing background ") + dir.filePath("bg.png") + "!");
    EXPECT_EQ(images.imgBK, solid(1024, 768, qRgb(7, 8, 9)));

    staging->PaintBackPicture(nullptr, 0, false, 20);
    EXPECT_EQ(images.imgBK, solid(1024, 768, kBlack));
}

// --- caption and notes ----------------------------------------------------------------------

TEST_F(Staging, BlocksArePlacedOnTheShowArea)
{
    struct Case {
        int pos;
        QPoint at;
    };
    const int w = 100, h = 30;  // on 1024 x 768
    const Case cases[] = {
        {0, {462, 0}},   {1, {0, 0}},     {2, {904, 0}},   {3, {462, 738}},
        {4, {0, 738}},   {5, {904, 738}}, {6, {462, 369}}, {7, {0, 369}},
        {8, {904, 369}}, {9, {11, 22}},   {10, {0, 0}},    {-1, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(staging->PlaceBlock(c.pos, w, h, 11, 22), c.at) << c.pos;
}

TEST_F(Staging, CaptionAtTopRightEndsTwentyPixelsFromTheEdge)
{
    TPictureInfo* item = addItem(QImage());
    item->ShowCaption = true;
    item->Caption = "Harbour at dusk";
    item->CaptionFont.Height = -24;
    item->CaptionFont.Color = RGBColor(255, 255, 255);
    item->CaptionPos = 2;
    QImage canvas = solid(1024, 768, kBlack);
    staging->DrawCaption(*item, canvas);
    const QRect box = ink(canvas, kBlack);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_LE(box.right(), 1024 - 20);
    EXPECT_GT(box.right(), 1024 - 30);
    EXPECT_LT(box.top(), 12);

    for (int pos : {1, 12}) {
        item->CaptionPos = pos;
        canvas.fill(kBlack);
        staging->DrawCaption(*item, canvas);
        EXPECT_LT(ink(canvas, kBlack).left(), 4) << pos;
        EXPECT_LT(ink(canvas, kBlack).top(), 12) << pos;
    }

    item->ShowCaption = false;
    canvas.fill(kBlack);
    staging->DrawCaption(*item, canvas);
    EXPECT_TRUE(ink(canvas, kBlack).isEmpty());
}

TEST_F(Staging, ThreeLinesOfNotesAtTheBottomEndAtTheEdge)
{
    TPictureInfo* item = addItem(QImage());
    item->ShowNotes = true;
    item->NotesFont.Height = -20;
    item->NotesFont.Color = RGBColor(255, 255, 255);
    item->NotesPos = 3;
    QImage one = solid(1024, 768, kBlack);
    item->Notes = "Afjh";
    staging->DrawNotes(*item, one);
    const QRect single = ink(one, kBlack);
    ASSERT_FALSE(single.isEmpty());

    for (const char* notes : {"Afjh\r\nAfjh\nAfjh", "Afjh\rAfjh\r\nAfjh\r\n"}) {
        item->Notes = notes;
        QImage three = solid(1024, 768, kBlack);
        staging->DrawNotes(*item, three);
        const QRect box = ink(three, kBlack);
        // The block is three line heights; the last line sits where a single line would.
        EXPECT_EQ(box.bottom(), single.bottom()) << notes;
        const int lineHeight = (single.top() - box.top()) / 2;
        EXPECT_EQ(single.top() - box.top(), 2 * lineHeight) << notes;
        EXPECT_GT(lineHeight, 18) << notes;
        EXPECT_LT(lineHeight, 30) << notes;
        EXPECT_EQ(box.left(), single.left()) << notes;  // all lines start at the same x
        EXPECT_NEAR(box.center().x(), 512, 3) << notes;
    }
}

// --- the whole staging ------------------------------------------------------------------------

TEST_F(Staging, PreparePutsTheBackgroundOnScreenOrComposesTheFrame)
{
    TPictureInfo* item = addItem(solid(200, 100, kWhite));
    item->BackColor = RGBColor(0, 0, 150);
    item->ShowCaption = true;
    item->Caption = "Title";
    item->CaptionFont.Height = -30;
    item->CaptionFont.Color = RGBColor(255, 255, 0);
    item->CaptionPos = 6;  // centred: under the picture in mode 0, over it in mode 1
    showList.push_back(item);
    project->HoldTime = 7;

    EXPECT_EQ(staging->PreparePicture(0), 8000);
    EXPECT_EQ(images.pbShow, images.imgBK);
    EXPECT_EQ(px(images.imgBK, 5, 5), qRgb(0, 0, 150));
    EXPECT_FALSE(ink(images.imgBK, qRgb(0, 0, 150)).isEmpty());  // caption drawn on imgBK
    EXPECT_EQ(QPoint(images.PictureLeft, images.PictureTop), QPoint(412, 334));
    EXPECT_EQ(images.imgPicture, solid(200, 100, kWhite));
    EXPECT_THROW(staging->PreparePicture(1), gf::ListIndexError);

    project->ShowMode = 1;
    images.pbShow.fill(kBlack);
    staging->PreparePicture(0);
    EXPECT_EQ(images.pbShow, solid(1024, 768, kBlack));          // untouched until the effect
    EXPECT_EQ(images.imgTemp, solid(1024, 768, qRgb(0, 0, 150)));  // no caption yet
    staging->CompleteShowModeOne(*item);
    const QRect text = ink(images.imgTemp.copy(412, 334, 200, 100), kWhite);
    EXPECT_FALSE(text.isEmpty());  // the caption lies over the picture
    EXPECT_EQ(px(images.imgTemp, 413, 335), kWhite);
    EXPECT_EQ(px(images.imgTemp, 5, 5), qRgb(0, 0, 150));
}

} // namespace
