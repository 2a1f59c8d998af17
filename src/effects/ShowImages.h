// The run window's images, shared by picture staging (which fills them) and the effect frame
// (which reveals them on pbShow). All are QImage::Format_RGB32; sizes are noted per image.
#pragma once

#include <QImage>

struct ShowImages {
    QImage pbShow;          // show area: the visible show picture (effects draw here)
    QImage imgBK;           // show area: the item's staged background (show mode 1: copy of pbShow)
    QImage imgPicture;      // the picture's own size: the staged picture
    QImage imgTemp;         // show area, show mode 1 only: the next screen composed off screen
    QImage imgDesktop;      // screen size: the desktop as captured at start
    QImage imgClearPicture; // ShowSource's size: what lies under the picture (out effect source)
    QImage imgClearBK;      // show area: pbShow as it was when the out effect started

    int ShowWidth = 0;      // pixels
    int ShowHeight = 0;     // pixels
    int PictureLeft = 0;    // the picture's top-left corner on the show area
    int PictureTop = 0;
};
