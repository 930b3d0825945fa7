// Row numbers of a table row drag, read back from the clipboard ("MOVED_ROWS_TYPE").
#include "YKDndArrayController.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int rowCount : {0, 5, 1000}) {
        if (const auto rows = YKDndArrayController::decodeMovedRows(bytes, rowCount)) {
            for (int row : *rows)
                if (row < 0 || row >= rowCount)
                    __builtin_trap(); // the reader promised rows inside the list
        }
    }
    return 0;
}
