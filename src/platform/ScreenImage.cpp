/*
 * Builds a black bitmap on memory aligned for huge pages.
 */
#include "platform/ScreenImage.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>

namespace gf {

QImage NewScreenImage(const QSize& size)
{
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const int w = std::max(size.width(), 1);
    const int h = std::max(size.height(), 1);
    const qsizetype stride = qsizetype(w) * 4;
    // Rounds up to whole huge pages: 1920x1080 needs 8294400 bytes and gets four pages, 8388608.
    const std::size_t bytes = (std::size_t(stride) * std::size_t(h) + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, bytes);
    if (!memory)
        return QImage();
    ::madvise(memory, bytes, MADV_HUGEPAGE); // a hint: without huge pages it is a plain bitmap
    // The last copy of the image to go frees memory through std::free.
    QImage image(static_cast<uchar*>(memory), w, h, stride, QImage::Format_RGB32, std::free, memory);
    image.fill(Qt::black);
    return image;
}

} // namespace gf
