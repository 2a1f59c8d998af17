// Position-record texts through the field parser.
#include "platform/Errors.h"
#include "project/struPosition.h"

#include <cstddef>
#include <cstdint>

// Each input gets a fresh TInfoPosition, and gf::Error is an accepted answer; any other exception
// escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TInfoPosition position;
    try {
        position.Parse(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const gf::Error&) {
    }
    return 0;
}
