#include "app/common/AppState.h"

namespace klv {

AppState& appstate() {
    static AppState state;
    return state;
}

}  // namespace klv
