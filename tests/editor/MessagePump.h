// Runs the message loop for a while inside a test, where no application loop is running.
#pragma once

#include <functional>

namespace MessagePump
{
    /** Dispatches pending messages, timers and window events until milliseconds have passed. */
    void run (int milliseconds);

    /** Dispatches until condition holds or milliseconds have passed; says whether it held. */
    bool runUntil (const std::function<bool()>& condition, int milliseconds);
}
