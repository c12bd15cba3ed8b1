/*
 * Hands out one shared RunState, constructed on the first call.
 */
#include "manager/run_state.h"

namespace zolt::manager {

RunState& runState() {
    static RunState state;
    return state;
}

}  // namespace zolt::manager
