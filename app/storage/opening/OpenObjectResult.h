// What opening or transforming one item came to, as its callers tell the cases apart.
#pragma once

namespace klv {

enum OpenObjectResult : int {
    kOpenDone = 0,                    // done, or given up
    kOpenFileMissingWithVersion = 8,  // the file is missing but an archived or migrated version exists
    kOpenNothingToOpen = 9,           // a memo or an internet link
    kOpenBecameCurrentDatabase = 11,  // the item was a database and became the current one
};

}  // namespace klv
