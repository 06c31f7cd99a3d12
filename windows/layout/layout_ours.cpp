// Sizes, offsets and values of the records in layout_records.h as our own
// declarations (platform/include/) give them: the ones the drivers are built
// with, on both the host and Windows.
#include "platform/include/stream_class.h"

#include "windows/layout/layout_emit.h"

void LayoutOfOurDeclarations() {
#include "windows/layout/layout_records.h"
}
