// Item records: each record of the input (split at 0x7F) applied to a fresh item, then its
// effect list and gradient styles loaded and walked as the show engine does.
#include "platform/Errors.h"
#include "platform/Random.h"
#include "project/PictureInfo.h"
#include "project/gClass.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    gf::RandomSource random;
    qsizetype end;
    while ((end = text.indexOf('\x7F')) >= 0) {
        TPictureInfo item(random);
        try {
            item.ApplyRecord(text.first(end));
            TSSBArray effects;
            effects.LoadFromText(item.EffectList);
            for (int i = 0; i < effects.Count() + 1; ++i)
                effects.NextNumber();
            TSSBArray styles;
            styles.LoadFromText(item.GradientStyles);
            if (styles.Count() > 0)
                styles.NumberAt(styles.Count() - 1);
        } catch (const gf::Error&) {
        }
        text = text.sliced(end + 1);
    }
    return 0;
}
