// The parts of the platform layer that are the same on every system.
#include "Platform.h"

namespace ozlo {

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(kStreamReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(kStreamWriteError);
}

}  // namespace ozlo
