// Every limit the ActionScript engine keeps, in one place. Each is checked where the work is
// done (the interpreter loop, string and array growth, the heap); a script that goes over one
// is stopped, and the engine says so once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gf::avm1 {

struct Budgets {
    // Nested calls (functions, getters, toString/valueOf): Flash stops at 256.
    static constexpr int MaxRecursion = 256;
    // Wall time one run of scripts (a frame's actions, a timer, an event) may take. Flash asks
    // after 15 s; a show cannot wait for an answer, so a runaway script stops much sooner and
    // the frame clock, the closing rules and a SIGTERM (within 500 ms) go on.
    static constexpr int ScriptTimeLimitMs = 300;
    // Actions between two looks at the clock and at the abort flag.
    static constexpr int ActionsPerCheck = 4096;
    // Values on the operand stack of all active action lists together.
    static constexpr std::size_t MaxStack = 1 << 20;
    // UTF-16 units in one string.
    static constexpr std::int64_t MaxStringLength = 16 << 20;
    // Elements of one array (its length may say more; storage stops here).
    static constexpr std::int64_t MaxArrayLength = 1 << 22;
    // Live objects on the heap; a collection runs first when the count is reached.
    static constexpr std::size_t MaxObjects = 1 << 20;
    // Objects made since the last collection before the engine collects, between scripts or
    // between two actions of a long outermost script.
    static constexpr std::size_t CollectEvery = 1 << 14;
    // Interval and timeout timers alive at once, and the runs one timer catches up in a frame.
    static constexpr int MaxTimers = 1000;
    static constexpr int MaxTimerRunsPerFrame = 100;
    // With blocks nested in one action list.
    static constexpr int MaxWithDepth = 64;
    // Registers a DefineFunction2 may ask for (the field is one byte).
    static constexpr int MaxRegisters = 256;
    // Elements of an XML tree parsed at once, and its nesting.
    static constexpr int MaxXmlNodes = 1 << 18;
    static constexpr int MaxXmlDepth = 256;
};

} // namespace gf::avm1
