// The Add and Cancel row at the foot of the registration pages and frames: no default button, and
// the page's own handlers act on both.
#pragma once

#include "app/common/ui/DialogKit.h"

namespace klv {

inline OkCancelButtons AddCancelButtons(const char* addName, const char* cancelName, const char* addTip) {
    return {.okName = addName,
            .okCaption = QStringLiteral("&Add"),
            .okTip = QLatin1String(addTip),
            .cancelName = cancelName,
            .cancelCaption = QStringLiteral("&Cancel"),
            .cancelTip = QStringLiteral("Press to cancel and exit."),
            .okDefault = false,
            .okAccepts = false,
            .cancelRejects = false,
            .autoDefault = true};
}

}  // namespace klv
