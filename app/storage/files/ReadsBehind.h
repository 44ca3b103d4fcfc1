// Reads that wait behind another read for its document (ClaimDocumentRead, ClaimDocumentPath).
#pragma once

namespace klv {

// How many wait so now: a test waits until one does rather than for a while.
int ReadsWaitingBehindAnother();

}  // namespace klv
