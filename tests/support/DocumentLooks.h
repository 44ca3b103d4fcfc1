// The looks at restored documents that the lists send off the window's thread (DocumentPresence).
#pragma once

#include <QTest>

#include "app/explorer/DocumentPresence.h"

namespace klvtest {

// Waits, serving events, until every look sent off has answered and the lists heard it; false if
// one had not after ms.
inline bool LooksAnswered(int ms = 5000) {
    return QTest::qWaitFor([] { return klv::DocumentPresence::instance().underWay() == 0; }, ms);
}

}  // namespace klvtest
